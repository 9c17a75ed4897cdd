#include <gtest/gtest.h>

#include <cstdint>

#include "engine/io/NumberText.h"

TEST (NumberText, DigitRunsReadEveryLengthOfNumber)
{
    struct Case
    {
        const char* text;
        uint64_t lowBits;
        bool beyond64Bits;
        const char* rest; // what the reading stops at
    };

    const Case cases[]{
        {"", 0, false, ""},
        {"x1", 0, false, "x1"},
        {"-1", 0, false, "-1"},
        {" 1", 0, false, " 1"},
        {"0", 0, false, ""},
        {"007", 7, false, ""},
        {"123abc", 123, false, "abc"},
        {"12.5", 12, false, ".5"},
        {"1e3", 1, false, "e3"},
        // Digits of other scripts are not ASCII digits: a full-width 1, an Arabic-Indic 2.
        {"4\xef\xbc\x91", 4, false, "\xef\xbc\x91"},
        {"\xd9\xa2", 0, false, "\xd9\xa2"},
        {"4294967296", 4294967296, false, ""},
        // 2^64 - 1 is the largest that fits; 2^64 wraps to 0, and ten times it
        // plus one to 1.
        {"18446744073709551615", UINT64_MAX, false, ""},
        {"18446744073709551616", 0, true, ""},
        {"184467440737095516161", 1, true, ""},
        // A number above a tenth of 2^64 passes it with any further digit.
        {"18446744073709551620", 4, true, ""},
        {"99999999999999999999", 7766279631452241919, true, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String::fromUTF8 (c.text);
        auto p = text.getCharPointer();
        const auto run = readDigitRun (p);
        EXPECT_EQ (run.lowBits, c.lowBits);
        EXPECT_EQ (run.beyond64Bits, c.beyond64Bits);
        EXPECT_EQ (juce::String (p), juce::String::fromUTF8 (c.rest));
    }
}

TEST (NumberText, DigitRunsSaturateOrWrapAsTheirReaderDoes)
{
    struct Case
    {
        const char* text;
        uint64_t saturatedAtTwoTo31;
        uint32_t low32Bits;
    };

    const Case cases[]{
        {"0", 0, 0},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648, 2147483648u},
        {"2147483649", 2147483648, 2147483649u},
        {"4294967295", 2147483648, 4294967295u},
        {"4294967296", 2147483648, 0},
        {"4294967303", 2147483648, 7},
        {"18446744073709551616", 2147483648, 0},
        {"18446744073709551623", 2147483648, 7},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::String text (c.text);
        auto p = text.getCharPointer();
        const auto run = readDigitRun (p);
        EXPECT_EQ (run.saturatedAt (uint64_t{1} << 31), c.saturatedAtTwoTo31);
        EXPECT_EQ (run.low32Bits(), c.low32Bits);
    }
}

TEST (NumberText, LeadingIntegersReadAsAtoiReadsThemButSaturate)
{
    struct Case
    {
        const char* text;
        int64_t expected;
    };

    const Case cases[]{
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {" \t\n\v\f\r42", 42},
        {"42abc", 42},
        {"- 42", 0},
        {"+-42", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        // Beyond an int, just beyond it: never wrapped back into range.
        {"2147483648", 2147483648LL},
        {"4294967303", 2147483648LL},
        {"-4294967303", -2147483648LL},
        {"99999999999999999999999", 2147483648LL},
        // Only ASCII white space leads, as in the C locale: not a no-break space.
        {"\xc2\xa0"
         "42",
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (readLeadingInteger (juce::String::fromUTF8 (c.text)), c.expected);
    }
}
