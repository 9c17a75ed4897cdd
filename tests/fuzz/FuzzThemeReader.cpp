// Reads arbitrary bytes as a colour theme file. A refused file changes no
// colour; an accepted one sets every colour, whatever the colours were before.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/ThemeColourSnapshot.h"
#include "themes/ThemeColours.h"
#include "themes/ThemeFiles.h"

#include <vector>

namespace
{

/** Colours no theme and no default holds, so that an untouched colour shows. */
void setDistinctColours()
{
    juce::uint32 argb = 0x01020304;
    for (const auto& entry : themeColourTable())
        *entry.colour = juce::Colour (argb += 0x00010203);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = writeFuzzFile ("Fuzzed.xml", data, size);

    setDistinctColours();
    const auto distinct = currentThemeColours();
    if (!loadThemeFromFile (file))
    {
        FUZZ_CHECK (currentThemeColours() == distinct);
        return 0;
    }

    const auto loaded = currentThemeColours();
    resetThemeColoursToDefaults();
    FUZZ_CHECK (loadThemeFromFile (file));
    FUZZ_CHECK (currentThemeColours() == loaded);
    return 0;
}
