#include <gtest/gtest.h>

#include "themes/ThemeColourParser.h"

namespace
{
struct ColourTextCase
{
    const char* text; // UTF-8
    juce::uint32 argb;
};

const ColourTextCase colourTextCases[] = {
    {"#33B6BD80", 0x8033b6bd}, // alpha comes last in the file, first in ARGB
    {"#ddd5ce80", 0x80ddd5ce}, // lower case
    {" #ddd5ce ", 0xffddd5ce}, // white space around
    {"\t#DDD5CEFF\r\n", 0xffddd5ce},
    {"DDD5CE", 0xffddd5ce},    // no hash sign
    {"#DD#D5#CE", 0xffddd5ce}, // every hash sign goes, wherever it stands
    {"#abc", 0x000ffabc},      // too short: "ff" + "abc" leaves alpha 0
    {"", 0x000000ff},
    {"#1234567", 0xf1234567},         // seven digits: the last eight of "ff1234567"
    {"#123456789", 0x23456789},       // nine digits: their last eight
    {"#12G45678", 0x78012456},        // eight characters, one not a digit: 0x1245678 read as RGBA
    {"#1234567\xc3\xa9", 0x67012345}, // eight characters (nine bytes): still the alpha-last reading
    {"#12 345678", 0x12345678},       // nine characters with a space inside: "ff" + all, last eight digits
};

void PrintTo (const ColourTextCase& testCase, std::ostream* stream)
{
    *stream << '"' << testCase.text << '"';
}

class ThemeColourText : public ::testing::TestWithParam<ColourTextCase>
{
};
} // namespace

TEST_P (ThemeColourText, ReadsAsJuceHexParsingGives)
{
    const auto& testCase = GetParam();
    EXPECT_EQ (parseThemeColour (juce::String::fromUTF8 (testCase.text)).getARGB(), testCase.argb)
        << "text \"" << testCase.text << "\"";
}

INSTANTIATE_TEST_SUITE_P (Texts, ThemeColourText, ::testing::ValuesIn (colourTextCases));
