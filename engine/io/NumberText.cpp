#include "engine/io/NumberText.h"

#include <algorithm>
#include <limits>

// readDoubleFromText and readsAsNonZeroInt give what this version's String
// readers give, minus their undefined behaviour; another JUCE may read
// numbers in text differently.
static_assert (JUCE_MAJOR_VERSION == 8 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 6,
               "NumberText reads as JUCE 8.0.6's String does: re-read the new JUCE's "
               "String::getDoubleValue (CharacterFunctions::readDoubleValue and its exponent) and "
               "String::getIntValue (CharacterFunctions::getIntValue: white space, sign, wrapping), "
               "bring those two readers and their tests in line, then name the new version here.");

namespace
{
bool isAsciiSpace (juce::juce_wchar c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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

uint64_t DigitRun::saturatedAt (uint64_t limit) const noexcept
{
    return beyond64Bits ? limit : std::min (lowBits, limit);
}

uint32_t DigitRun::low32Bits() const noexcept
{
    return static_cast<uint32_t> (lowBits);
}

DigitRun readDigitRun (juce::CharPointer_UTF8& p)
{
    constexpr auto largestBeforeLastDigit = std::numeric_limits<uint64_t>::max() / 10;

    DigitRun run;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<uint64_t> (*p - '0');
        const auto low = run.lowBits * 10 + digit;
        // Ten times the number so far, plus the digit, reaches 2^64 when the
        // number so far is above a tenth of the largest, or is that tenth and
        // the sum wrapped around.
        run.beyond64Bits = run.beyond64Bits || run.lowBits > largestBeforeLastDigit ||
                           (run.lowBits == largestBeforeLastDigit && low < digit);
        run.lowBits = low;
    }
    return run;
}

int64_t readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isAsciiSpace (*p))
        ++p;

    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    constexpr uint64_t limit = uint64_t{std::numeric_limits<int>::max()} + 1;
    const auto magnitude = static_cast<int64_t> (readDigitRun (p).saturatedAt (limit));
    return negative ? -magnitude : magnitude;
}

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

    return readDigitRun (p).low32Bits() != 0;
}
