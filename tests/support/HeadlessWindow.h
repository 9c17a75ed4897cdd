#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/** A top-level component that goes on the desktop without a display: its peer
    is a stand-in that draws nothing and maps screen to local coordinates one to
    one. Mouse events can be fed through it, so JUCE's own hover tracking
    (Component::isMouseOver) works in tests, and it keeps the areas that JUCE
    asks it to repaint. */
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Rectangle<int> screenBounds)
    {
        setBounds (screenBounds);
        setVisible (true);
        addToDesktop (0);
    }

    ~HeadlessWindow() override { removeFromDesktop(); }

    /** Shows the component as the window's only content, filling it. */
    void fillWith (juce::Component& content)
    {
        addAndMakeVisible (content);
        content.setBounds (getLocalBounds());
    }

    /** Moves the window so that the mouse pointer, wherever the system says it
        is (off screen without a display), lies at this point of the window, and
        tells JUCE that the mouse moved there. */
    void bringUnderMouseAt (juce::Point<int> position)
    {
        setTopLeftPosition (juce::Desktop::getMousePosition() - position);
        sendMouseEvent (position.toFloat(), juce::ModifierKeys(), juce::Time::currentTimeMillis());
    }

    /** Feeds a mouse event through the window as the system would, so that JUCE
        itself decides which component hears it. */
    void sendMouseEvent (juce::Point<float> position, juce::ModifierKeys mods, juce::int64 timeMillis)
    {
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, timeMillis);
    }

    /** The areas, in window coordinates, that components asked to be repainted
        since the last call, in the order they asked. */
    std::vector<juce::Rectangle<int>> takeRepaintedAreas()
    {
        auto* peer = dynamic_cast<StandInPeer*> (getPeer());
        if (peer == nullptr)
            return {};
        return std::exchange (peer->repaintedAreas, {});
    }

private:
    class StandInPeer : public juce::ComponentPeer
    {
    public:
        StandInPeer (juce::Component& owner, int styleFlags) : juce::ComponentPeer (owner, styleFlags) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override
        {
            return p + bounds.getPosition().toFloat();
        }
        juce::Point<float> globalToLocal (juce::Point<float> p) override
        {
            return p - bounds.getPosition().toFloat();
        }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        bool isShowing() const override { return true; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> localPos, bool) const override
        {
            return bounds.withZeroOrigin().contains (localPos);
        }
        OptionalBorderSize getFrameSizeIfPresent() const override
        {
            return OptionalBorderSize{juce::BorderSize<int>()};
        }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>& area) override { repaintedAreas.push_back (area); }
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {"Software"}; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

        std::vector<juce::Rectangle<int>> repaintedAreas;

    private:
        juce::Rectangle<int> bounds;
    };

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        // Component::removeFromDesktop deletes the peer.
        return new StandInPeer (*this, styleFlags);
    }
};
