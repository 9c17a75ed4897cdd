#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look: fonts for buttons and menus, the rotary knob and the
    tooltip. The drawing reads ThemeColours at every call, so it follows a
    theme change at the next repaint; the JUCE widgets that draw from colour
    ids follow only after applyThemeColours. */
class TamborixLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TamborixLookAndFeel() = default;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamborixLookAndFeel)
};

/** Copies the theme colours into the colour ids of the JUCE widgets the editor
    uses (text buttons, labels, sliders, popup menus). */
void applyThemeColours (juce::LookAndFeel& lookAndFeel);
