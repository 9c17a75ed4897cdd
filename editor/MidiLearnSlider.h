#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A rotary knob whose right press opens its MIDI-learn menu instead of
    reaching the slider; every other press is the slider's own. */
class MidiLearnSlider : public juce::Slider
{
public:
    MidiLearnSlider() = default;
    ~MidiLearnSlider() override = default;

    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnSlider)
};
