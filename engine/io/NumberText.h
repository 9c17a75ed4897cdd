#pragma once

#include <juce_core/juce_core.h>

/** Numbers read from text as JUCE's String reads them, without the undefined
    behaviour JUCE's readers have on some texts. Text that reaches them comes
    from outside (a hand-edited settings file, a host's saved state), so any
    text at all must read safely. */

/** The double that String::getDoubleValue reads from the text: the same
    result, but an exponent too long for the int JUCE reads it into is read
    without overflowing (such a number is beyond a double's range, so it reads
    as an infinity or zero, as JUCE reads a shorter one of that size). */
double readDoubleFromText (const juce::String& text);

/** Whether the text reads as a non-zero int the way String::getIntValue reads
    it (white space, an optional minus, digits wrapping around 2^32), without
    its negation of INT_MIN. */
bool readsAsNonZeroInt (const juce::String& text);
