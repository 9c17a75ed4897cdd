#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Repaints the part of a component's window that another window of this
    process uncovers by closing or moving away: a menu, a list, a message box,
    a file dialog.

    The X server asks the window below to repaint with an Expose event, and
    JUCE on Linux often never hears of it: it destroys a closed menu's window
    from a message callback and waits there for the server (XSync), which
    pulls that Expose into Xlib's queue; its event loop reads that queue only
    when the X connection's socket has new data, so the Expose waits for the
    next X event, usually the pointer moving, and the closed window's picture
    stays on screen until then. So the window list is checked at every frame
    of the display, just before JUCE paints what is pending, and what a
    window covered is asked for again without waiting for the server. */
class ClosedWindowRepainter
{
public:
    explicit ClosedWindowRepainter (juce::Component& owner);

private:
    struct OpenWindow
    {
        const juce::ComponentPeer* peer = nullptr;
        void* nativeHandle = nullptr;
        juce::Rectangle<int> screenBounds;

        bool isSameWindowAs (const OpenWindow& other) const
        {
            return peer == other.peer && nativeHandle == other.nativeHandle;
        }
    };

    void checkWindows();
    void repaintOwnWindowWhere (juce::Rectangle<int> screenArea);

    juce::Component& owner;
    // Both lists keep their storage from frame to frame.
    std::vector<OpenWindow> windowsSeen;
    std::vector<OpenWindow> windowsNow;
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClosedWindowRepainter)
};
