#pragma once

#include <string_view>

#include <juce_core/juce_core.h>

/** The text with every byte sequence that is not well-formed UTF-8 replaced
    by U+FFFD, one replacement for each maximal ill-formed part as Unicode
    recommends. Well-formed text comes back unchanged.

    JUCE's String keeps whatever bytes it was built from and reads surrogates,
    overlong forms and code points past U+10FFFF as characters, which its XML
    writer then puts out as references no XML reader accepts. Text from
    outside that will be shown, stored or written again goes through this. */
juce::String withInvalidUtf8Replaced (const juce::String& text);

/** Whether the bytes are well-formed UTF-8: every sequence complete, in its
    shortest form and a Unicode scalar value (no surrogates, nothing past
    U+10FFFF). */
bool isWellFormedUtf8 (std::string_view bytes);

/** Whether the text's bytes are well-formed UTF-8. A juce::String takes in the
    raw bytes of a file name or a plugin state as they come, valid or not. */
bool isValidUtf8 (const juce::String& text);

/** Whether two texts hold the same bytes. juce::String compares characters as
    it decodes them, and decodes different invalid bytes alike. */
bool isSameText (const juce::String& a, const juce::String& b);
