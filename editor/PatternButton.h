#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One of the sixteen pattern selectors. The editor writes the display flags
    and repaints; a release of the left or right button (wherever the mouse is
    then) reports the pattern through the callbacks. The press does nothing. */
class PatternButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    PatternButton() = default;
    ~PatternButton() override = default;

    int patternIndex = 0;
    /** Some track of the pattern has a step. */
    bool hasContent = false;
    /** The pattern shown in the editor. */
    bool isSelected = false;
    /** The pattern being played. */
    bool isPlaying = false;
    /** The pattern waiting to take over. */
    bool isQueued = false;

    std::function<void (int pattern)> onClick;
    std::function<void (int pattern)> onRightClick;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternButton)
};
