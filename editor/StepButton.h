#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One step cell of the selected track. The editor writes what it shows (the
    toggle state is the step's on state) and repaints it; presses, drags and
    releases go back to the editor through the callbacks, which act on the
    press. The button's own clicking and look-and-feel drawing never run. */
class StepButton : public juce::TextButton
{
public:
    StepButton() = default;
    ~StepButton() override = default;

    /** Left or right press (not Ctrl + right, not middle); true for the right button. */
    std::function<void (int step, bool isRightButton)> onStepMouseDown;
    /** Every drag while a button is held; the receiver finds the step under the mouse. */
    std::function<void (const juce::MouseEvent&)> onStepDrag;
    /** Every release. */
    std::function<void()> onStepMouseUp;
    /** Ctrl + right press. */
    std::function<void (int step)> onStepMenu;
    /** Middle press. */
    std::function<void (int step)> onSetLastStep;

    int stepIndex = 0;
    bool isAccented = false;
    bool isPlaying = false;
    /** False when the step lies beyond the track's length. */
    bool isActive = true;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    void paintInactiveCell (juce::Graphics& g) const;
    void paintActiveCell (juce::Graphics& g) const;
    void paintStepNumber (juce::Graphics& g, juce::Colour colour) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepButton)
};
