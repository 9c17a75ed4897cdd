#pragma once

#include <juce_graphics/juce_graphics.h>

/** Reads a theme colour text: "#RRGGBB" (opaque) or "#RRGGBBAA" (alpha last),
    either case, white space around it allowed. Never fails: any other text is
    read by JUCE's lenient hex parsing, which skips every non-digit and keeps
    the last eight digits. */
juce::Colour parseThemeColour (const juce::String& text);
