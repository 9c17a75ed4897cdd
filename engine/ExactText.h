#pragma once

#include <cstring>

#include <juce_core/juce_core.h>

/** Whether the text's bytes are valid UTF-8. A juce::String takes in the raw
    bytes of a file name or a plugin state as they come, valid or not. */
inline bool isValidUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (std::strlen (bytes)));
}

/** Whether two texts hold the same bytes. juce::String compares characters as
    it decodes them, and decodes different invalid bytes alike. */
inline bool isSameText (const juce::String& a, const juce::String& b)
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}
