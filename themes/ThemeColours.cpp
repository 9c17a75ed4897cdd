/*
 * Holds the sixteen mutable theme colours, each starting from a constant default, and a table that
 * pairs each colour's theme-file name with its variable and its default. Loading and resetting
 * both walk the table, so adding a colour needs a default, a variable and a table row.
 * numThemeColours must also match the row count, or the array initialiser will not fit.
 */
#include "themes/ThemeColours.h"

namespace
{
namespace Defaults
{
// Packed ARGB with alpha in the top byte, which is the layout juce::Colour takes from a uint32;
// every default here is fully opaque.
constexpr juce::uint32 Background = 0xffddd5ce;
constexpr juce::uint32 Text = 0xff3f3948;
constexpr juce::uint32 TextMuted = 0xff5c515b;
constexpr juce::uint32 ControlSurface = 0xff5c515b;
constexpr juce::uint32 Button = 0xff3f3948;
constexpr juce::uint32 Active = 0xffebc453;
constexpr juce::uint32 Accent = 0xfffe6b49;
constexpr juce::uint32 Selected = 0xfffe6b49;
constexpr juce::uint32 PlaybackIndicator = 0xff33b6bd;
constexpr juce::uint32 Highlight = 0xff33b6bd;
constexpr juce::uint32 Warning = 0xffea363b;
constexpr juce::uint32 LightText = 0xffddd5ce;
constexpr juce::uint32 DarkText = 0xff22243f;
constexpr juce::uint32 PopupBackground = 0xff22243f;
constexpr juce::uint32 KnobBodyTop = 0xff5c515b;
constexpr juce::uint32 KnobBodyBottom = 0xff3f3948;
} // namespace Defaults
} // namespace

namespace ThemeColours
{
// These hold the defaults until a theme file is loaded; paint code reads them directly.
juce::Colour Background{Defaults::Background};
juce::Colour Text{Defaults::Text};
juce::Colour TextMuted{Defaults::TextMuted};
juce::Colour ControlSurface{Defaults::ControlSurface};
juce::Colour Button{Defaults::Button};
juce::Colour Active{Defaults::Active};
juce::Colour Accent{Defaults::Accent};
juce::Colour Selected{Defaults::Selected};
juce::Colour PlaybackIndicator{Defaults::PlaybackIndicator};
juce::Colour Highlight{Defaults::Highlight};
juce::Colour Warning{Defaults::Warning};
juce::Colour LightText{Defaults::LightText};
juce::Colour DarkText{Defaults::DarkText};
juce::Colour PopupBackground{Defaults::PopupBackground};
juce::Colour KnobBodyTop{Defaults::KnobBodyTop};
juce::Colour KnobBodyBottom{Defaults::KnobBodyBottom};
} // namespace ThemeColours

// A function-local static, built once on first call and then returned by reference. Its entries
// point at the namespace variables above, so they stay valid for the whole program. Row order is
// the order theme files list the colours.
const std::array<ThemeColourEntry, numThemeColours>& themeColourTable()
{
    using namespace ThemeColours;
    static const std::array<ThemeColourEntry, numThemeColours> table{{
        {"Background", &Background, juce::Colour (Defaults::Background)},
        {"Text", &Text, juce::Colour (Defaults::Text)},
        {"TextMuted", &TextMuted, juce::Colour (Defaults::TextMuted)},
        {"ControlSurface", &ControlSurface, juce::Colour (Defaults::ControlSurface)},
        {"Button", &Button, juce::Colour (Defaults::Button)},
        {"Active", &Active, juce::Colour (Defaults::Active)},
        {"Accent", &Accent, juce::Colour (Defaults::Accent)},
        {"Selected", &Selected, juce::Colour (Defaults::Selected)},
        {"PlaybackIndicator", &PlaybackIndicator, juce::Colour (Defaults::PlaybackIndicator)},
        {"Highlight", &Highlight, juce::Colour (Defaults::Highlight)},
        {"Warning", &Warning, juce::Colour (Defaults::Warning)},
        {"LightText", &LightText, juce::Colour (Defaults::LightText)},
        {"DarkText", &DarkText, juce::Colour (Defaults::DarkText)},
        {"PopupBackground", &PopupBackground, juce::Colour (Defaults::PopupBackground)},
        {"KnobBodyTop", &KnobBodyTop, juce::Colour (Defaults::KnobBodyTop)},
        {"KnobBodyBottom", &KnobBodyBottom, juce::Colour (Defaults::KnobBodyBottom)},
    }};
    return table;
}

void resetThemeColoursToDefaults()
{
    // Writes each default through its table pointer. loadThemeFromFile calls this before applying
    // a file, so any colour the file leaves out reverts to its default.
    for (const auto& entry : themeColourTable())
        *entry.colour = entry.defaultColour;
}
