#pragma once

#include <vector>

#include "themes/ThemeColours.h"

/** Every theme colour as it stands now, in table order, to compare with later. */
inline std::vector<juce::uint32> currentThemeColours()
{
    std::vector<juce::uint32> colours;
    for (const auto& entry : themeColourTable())
        colours.push_back (entry.colour->getARGB());
    return colours;
}
