#pragma once

#include <cstddef>
#include <memory>

#include <juce_core/juce_core.h>

/** Our XML files are a few kilobytes; anything bigger is refused unread. */
inline constexpr size_t maxSafeXmlDocumentSize = size_t{1} << 20;

/** JUCE's parser recurses once per level of nesting, so depth is bounded well
    below what its stack can take; our files nest two or three levels. */
inline constexpr size_t maxSafeXmlNestingDepth = 256;

/** Whether the bytes are one small, well-formed XML 1.0 document in strictly
    valid UTF-8 (one byte order mark allowed), with no DOCTYPE and no
    processing instruction inside the root element.

    juce::XmlDocument trusts its input: on some malformed documents it loops
    forever or reads past the end of its buffer. Everything we read goes
    through this check first, and only documents it accepts reach JUCE. */
bool isSafeXmlDocument (const void* data, size_t sizeInBytes);

/** juce::parseXML on the text, or nullptr when isSafeXmlDocument refuses its
    UTF-8 form. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

/** juce::parseXML on the file's bytes, or nullptr when it is not a regular
    file, is too big, can't be read or holds bytes the check refuses. The file
    is read once, so what gets parsed is exactly what was checked. */
std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file);
