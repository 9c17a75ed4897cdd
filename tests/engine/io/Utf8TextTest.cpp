#include <gtest/gtest.h>

#include <cstring>

#include "engine/io/Utf8Text.h"

namespace
{
juce::String rawBytes (const char* bytes)
{
    // fromUTF8 keeps the bytes as they are, whatever they hold.
    return juce::String::fromUTF8 (bytes, static_cast<int> (std::strlen (bytes)));
}

const juce::String r = juce::String::charToString (0xFFFD);
} // namespace

TEST (Utf8Text, WellFormedTextComesBackUnchanged)
{
    // The first and last code point of every length, and around the surrogates.
    for (const auto* bytes : {"", "plain", "\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                              "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
                              "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\xA5\x81"})
    {
        const auto text = rawBytes (bytes);
        EXPECT_EQ (std::strcmp (withInvalidUtf8Replaced (text).toRawUTF8(), bytes), 0) << text;
    }
}

TEST (Utf8Text, EachMaximalIllFormedPartBecomesOneReplacement)
{
    const std::pair<const char*, juce::String> cases[]{
        {"\x80", r},
        {"a\xBF\x62", "a" + r + "b"},
        {"\xC0\x80", r + r},                                             // overlong
        {"\xC1\xBF", r + r},                                             // overlong
        {"\xE0\x80\x80", r + r + r},                                     // overlong
        {"\xED\xA0\x80", r + r + r},                                     // a surrogate
        {"\xF0\x80\x80\x80", r + r + r + r},                             // overlong
        {"\xF4\x90\x80\x80", r + r + r + r},                             // past U+10FFFF
        {"\xF7\xBF\xBF\xBF", r + r + r + r},                             // past U+10FFFF
        {"\xF5\xFE\xFF", r + r + r},                                     // bytes that start nothing
        {"\xE2\x82", r},                                                 // cut short at the end
        {"\xE2\x82\x41", r + "A"},                                       // cut short before another character
        {"\xF0\x9F\xA5\xC3\xA9", r + juce::String::charToString (0xE9)}, // cut short before "é"
    };

    for (const auto& [bytes, expected] : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes, static_cast<int> (std::strlen (bytes))));
        EXPECT_EQ (withInvalidUtf8Replaced (rawBytes (bytes)), expected);
    }
}
