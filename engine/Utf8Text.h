#pragma once

#include <juce_core/juce_core.h>

/** The text with every byte sequence that is not well-formed UTF-8 replaced
    by U+FFFD, one replacement for each maximal ill-formed part as Unicode
    recommends. Well-formed text comes back unchanged.

    JUCE's String keeps whatever bytes it was built from and reads surrogates,
    overlong forms and code points past U+10FFFF as characters, which its XML
    writer then puts out as references no XML reader accepts. Text from
    outside that will be shown, stored or written again goes through this. */
juce::String withInvalidUtf8Replaced (const juce::String& text);
