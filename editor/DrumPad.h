#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

/** The pad of one drum track: name, note, selection, mute and solo, the track's
    swing and random switches, a preview flash and a row of its steps. It never
    sees the processor: the editor writes the display members, repaints the pad
    and learns of every press through the callbacks, each called only when set. */
class DrumPad : public juce::Component, public juce::SettableTooltipClient
{
public:
    DrumPad() = default;
    ~DrumPad() override = default;

    std::function<void()> onClick;              // left press outside the corner boxes
    std::function<void()> onMuteClick;          // left press on "M"
    std::function<void()> onExclusiveMuteClick; // Ctrl + left, or middle, press on "M"
    std::function<void()> onSoloClick;          // left press on "S"
    std::function<void()> onExclusiveSoloClick; // Ctrl + left, or middle, press on "S"
    std::function<void()> onRightClick;         // right press anywhere

    juce::String trackName;
    juce::String noteLabel;
    bool isSelected = false;
    bool isMuted = false;
    bool isSoloed = false;
    bool isSilenced = false; // muted, or another track soloed
    bool isFlashing = false;
    bool isSwingEnabled = true;
    bool isRandomEnabled = true;

    std::function<void()> onSwingClick;  // left press on "SW"
    std::function<void()> onRandomClick; // left press on "RN"

    uint32_t stepMask = 0;
    int numSteps = 16;
    int playingStep = -1;
    bool showSteps = true;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    // The four 22 x 22 corner boxes at the pad's current size.
    juce::Rectangle<int> swingBox() const;
    juce::Rectangle<int> randomBox() const;
    juce::Rectangle<int> muteBox() const;
    juce::Rectangle<int> soloBox() const;

    void dispatchMiddlePress (juce::Point<int> position) const;
    void dispatchLeftPress (juce::Point<int> position, bool ctrlHeld) const;

    void paintBody (juce::Graphics& g) const;
    void drawCornerLabel (juce::Graphics& g, const juce::String& label, juce::Rectangle<int> box,
                          float fontHeight, bool lit) const;
    void paintBoxDividers (juce::Graphics& g) const;
    void paintTexts (juce::Graphics& g) const;
    void paintStepRow (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPad)
};
