#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings button's look: a flat rounded fill in the theme's Button
    colour, a little brighter under the mouse and more while pressed. */
class FlatButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FlatButtonLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatButtonLookAndFeel)
};
