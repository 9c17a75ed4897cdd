#include "engine/io/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace
{
struct Sequence
{
    size_t length; // bytes to take: the whole sequence, or its ill-formed part
    bool wellFormed;
};

/** The sequence at the start of the bytes (at least one byte available). An
    ill-formed one ends at the first byte that cannot continue it. */
Sequence sequenceAt (const uint8_t* bytes, size_t available)
{
    const auto lead = bytes[0];
    if (lead < 0x80)
        return {1, true};

    // The lead byte sets the length and the range of the second byte, which
    // excludes overlong forms, surrogates and code points past U+10FFFF.
    size_t length = 0;
    uint8_t secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead == 0xE0)
        length = 3, secondLow = 0xA0;
    else if (lead == 0xED)
        length = 3, secondHigh = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
        length = 3;
    else if (lead == 0xF0)
        length = 4, secondLow = 0x90;
    else if (lead == 0xF4)
        length = 4, secondHigh = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3)
        length = 4;
    else
        return {1, false};

    for (size_t i = 1; i < length; ++i)
    {
        const auto low = i == 1 ? secondLow : uint8_t{0x80};
        const auto high = i == 1 ? secondHigh : uint8_t{0xBF};
        if (i >= available || bytes[i] < low || bytes[i] > high)
            return {i, false};
    }
    return {length, true};
}
} // namespace

juce::String withInvalidUtf8Replaced (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text.toRawUTF8());
    const auto size = std::strlen (text.toRawUTF8());

    juce::MemoryOutputStream repaired;
    bool replaced = false;
    for (size_t i = 0; i < size;)
    {
        const auto sequence = sequenceAt (bytes + i, size - i);
        if (sequence.wellFormed)
        {
            repaired.write (bytes + i, sequence.length);
        }
        else
        {
            static constexpr uint8_t replacementCharacter[]{0xEF, 0xBF, 0xBD};
            repaired.write (replacementCharacter, sizeof (replacementCharacter));
            replaced = true;
        }
        i += sequence.length;
    }

    return replaced ? repaired.toUTF8() : text;
}

bool isWellFormedUtf8 (std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*> (bytes.data());
    for (size_t i = 0; i < bytes.size();)
    {
        const auto sequence = sequenceAt (data + i, bytes.size() - i);
        if (!sequence.wellFormed)
            return false;
        i += sequence.length;
    }
    return true;
}

bool isValidUtf8 (const juce::String& text)
{
    return isWellFormedUtf8 (text.toRawUTF8());
}

bool isSameText (const juce::String& a, const juce::String& b)
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}
