#include "themes/ThemeColourParser.h"

juce::Colour parseThemeColour (const juce::String& text)
{
    const auto digits = text.trim().removeCharacters ("#");

    if (digits.length() == 8)
    {
        // Theme files put alpha last; JUCE wants it first.
        const auto rgba = static_cast<juce::uint32> (digits.getHexValue64());
        return juce::Colour ((rgba >> 8) | (rgba << 24));
    }

    return juce::Colour (static_cast<juce::uint32> (("ff" + digits).getHexValue32()));
}
