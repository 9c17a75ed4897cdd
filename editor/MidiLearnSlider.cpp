#include "editor/MidiLearnSlider.h"

void MidiLearnSlider::mouseDown (const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown())
    {
        juce::Slider::mouseDown (event);
        return;
    }

    if (onRightClick)
        onRightClick();
}

void MidiLearnSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    // A quick second right press is still a right press: it must not reset the knob.
    if (!event.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick (event);
}
