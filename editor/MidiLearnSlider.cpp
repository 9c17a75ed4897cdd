#include "editor/MidiLearnSlider.h"

void MidiLearnSlider::mouseDown (const juce::MouseEvent& event)
{
    rightPressGesture = event.mods.isRightButtonDown();

    if (!rightPressGesture)
    {
        juce::Slider::mouseDown (event);
        return;
    }

    if (onRightClick)
        onRightClick();
}

void MidiLearnSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (!rightPressGesture)
        juce::Slider::mouseDrag (event);
}

void MidiLearnSlider::mouseUp (const juce::MouseEvent& event)
{
    if (!rightPressGesture)
        juce::Slider::mouseUp (event);
}

void MidiLearnSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    // A quick second right press is still a right press: it must not reset the knob.
    if (!event.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick (event);
}
