#include "engine/io/NumberText.h"

#include <cstdint>

namespace
{
/** JUCE reads a number's exponent into an int with no bound, so a run of ten
    or more exponent digits overflows it (undefined behaviour). Digits past
    the ninth significant one make no difference to the result (such a number
    is far beyond a double's range either way), so they are dropped before
    JUCE reads the text. */
juce::String withBoundedExponent (const juce::String& text)
{
    constexpr int maxExponentDigits = 9;

    // The mantissa as JUCE reads it: white space, a sign, digits and one point.
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    for (auto pointSeen = false; p.isDigit() || (!pointSeen && *p == '.'); ++p)
        pointSeen = pointSeen || *p == '.';

    if (*p != 'e' && *p != 'E')
        return text;

    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;

    const auto digits = p;
    int numDigits = 0;
    for (; p.isDigit(); ++p)
        ++numDigits;

    if (numDigits <= maxExponentDigits)
        return text;

    return juce::String (text.getCharPointer(), digits + maxExponentDigits) + juce::String (p);
}
} // namespace

double readDoubleFromText (const juce::String& text)
{
    return withBoundedExponent (text).getDoubleValue();
}

bool readsAsNonZeroInt (const juce::String& text)
{
    // Negating never makes a number zero or non-zero, so the sign can be left out.
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;

    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<uint32_t> (*p - '0');
    return value != 0;
}
