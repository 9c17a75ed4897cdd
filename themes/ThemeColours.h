#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The sixteen theme colours every paint routine reads. They hold the built-in
    defaults from program start and are changed only by loading a theme file,
    on the message thread; all plugin instances in the process share them. */
namespace ThemeColours
{
extern juce::Colour Background;
extern juce::Colour Text;
extern juce::Colour TextMuted;
extern juce::Colour ControlSurface;
extern juce::Colour Button;
extern juce::Colour Active;
extern juce::Colour Accent;
extern juce::Colour Selected;
extern juce::Colour PlaybackIndicator;
extern juce::Colour Highlight;
extern juce::Colour Warning;
extern juce::Colour LightText;
extern juce::Colour DarkText;
extern juce::Colour PopupBackground;
extern juce::Colour KnobBodyTop;
extern juce::Colour KnobBodyBottom;
} // namespace ThemeColours

/** One theme colour: its attribute name in theme files, the colour it sets and
    its built-in default. */
struct ThemeColourEntry
{
    const char* name;
    juce::Colour* colour;
    juce::Colour defaultColour;
};

constexpr int numThemeColours = 16;

/** All theme colours, in the order theme files list them. */
const std::array<ThemeColourEntry, numThemeColours>& themeColourTable();

/** Sets every theme colour back to its built-in default. */
void resetThemeColoursToDefaults();
