#pragma once

#include <cstddef>
#include <memory>

#include <juce_core/juce_core.h>

/** Our XML files are a few kilobytes; anything bigger is refused unread. */
inline constexpr size_t maxSafeXmlDocumentSize = size_t{1} << 20;

/** JUCE's parser recurses once per level of nesting, so depth is bounded well
    below what its stack can take; our files nest two or three levels. */
inline constexpr size_t maxSafeXmlNestingDepth = 256;

/** JUCE keeps every element and attribute name in one process-wide sorted
    array and inserts each new name in place, so a document of many different
    names takes time growing with their square (100,000 took 20 seconds). Our
    files use a few dozen. */
inline constexpr size_t maxSafeXmlDistinctNames = 1024;

/** JUCE builds an attribute's value one piece at a time (each run of text,
    each reference), measuring and copying all it has so far at every piece,
    so a long value of many pieces takes time growing with their product (a
    megabyte of references took seconds). This bounds the bytes all those
    copies move in one document: some tens of milliseconds of JUCE's time, and
    far more than a value we write needs (one of 20,000 characters that JUCE
    writes as references moves less than the bound). */
inline constexpr size_t maxSafeXmlAttributeCopyBytes = size_t{1} << 30;

/** Whether juce::parseXML (file) reads a file of these bytes safely and to
    what the bytes say.

    The bytes are taken as JUCE takes a file: a UTF-8 byte order mark is
    skipped, a UTF-16 one turns the rest into text first, and the text ends at
    its first NUL. What JUCE reads is then followed step by step as its parser
    reads it; the check refuses where that parser would loop forever, read past
    the end of its buffer, recurse too deep, take unbounded time, or read
    something other than what is written: an entity it would expand or take
    for its own name, a character reference it would decode wrongly, text that
    is not UTF-8, an element it would end early or take whole from a truncated
    file, a non-ASCII character in a tag (JUCE's reading of it depends on the
    locale). Where JUCE itself fails the check refuses too, so a document it
    accepts is one JUCE reads to an element. Anything else JUCE reads as it
    always does: repeated attributes (the first one counts when looked up),
    comments holding "--", text after the root, a DOCTYPE that declares
    nothing, and so on. */
bool isSafeXmlDocument (const void* data, size_t sizeInBytes);

/** juce::parseXML on the text, or nullptr when its UTF-8 form is not one that
    isSafeXmlDocument accepts as it stands (no byte order mark is skipped: JUCE
    skips none in a string). */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

/** What juce::parseXML (file) gives for a file of these bytes, or nullptr when
    isSafeXmlDocument refuses them. */
std::unique_ptr<juce::XmlElement> parseXmlBytesSafely (const juce::MemoryBlock& bytes);

/** What juce::parseXML (file) gives for the file, or nullptr when it is not a
    regular file, is too big, can't be read or holds bytes the check refuses.
    The file is read once, so what gets parsed is exactly what was checked. A
    file in UTF-16 is read as the text it holds; JUCE would read each half of a
    surrogate pair as a character of its own, so such pairs are joined first. */
std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file);
