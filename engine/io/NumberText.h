#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

/** Numbers read from text that comes from outside (a hand-edited settings or
    map file, a host's saved state), so any text at all must read safely.
    Each reader follows the reader its text was written for: JUCE's String
    for the settings file, atoi for map files. */

/** A run of ASCII digits read as a whole number of any length: the number
    modulo 2^64, as an unsigned reader that wraps keeps it, and whether the
    number is 2^64 or more. Every reader of whole numbers here reads its
    digits through this, and takes from it the rule its own reader follows. */
struct DigitRun
{
    uint64_t lowBits = 0;
    bool beyond64Bits = false;

    /** The number, or the limit when it is larger. */
    uint64_t saturatedAt (uint64_t limit) const noexcept;

    /** The number modulo 2^32, as JUCE's String::getIntValue keeps it. */
    uint32_t low32Bits() const noexcept;
};

/** Reads the digits '0' to '9' that start at p, and leaves p on the first
    character that is not one; no digits read as 0. */
DigitRun readDigitRun (juce::CharPointer_UTF8& p);

/** The whole number at the start of the text as atoi reads it: ASCII white
    space, an optional '+' or '-', then digits up to the first other
    character; no digits read as 0. A number beyond an int's range saturates
    just beyond it (at -2^31 or 2^31) instead of overflowing, so that it can
    never read as a number within the range. */
int64_t readLeadingInteger (const juce::String& text);

/** The double that String::getDoubleValue reads from the text: the same
    result, but an exponent too long for the int JUCE reads it into is read
    without overflowing (such a number is beyond a double's range, so it reads
    as an infinity or zero, as JUCE reads a shorter one of that size). */
double readDoubleFromText (const juce::String& text);

/** Whether the text reads as a non-zero int the way String::getIntValue reads
    it (white space, an optional minus, digits wrapping around 2^32), without
    its negation of INT_MIN. */
bool readsAsNonZeroInt (const juce::String& text);
