#include "engine/ValueTreeStreamCheck.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
// A state tree is three levels deep; leave room without allowing unbounded recursion.
constexpr int maxNestingDepth = 32;

// The value markers of juce::var's stream format.
enum class ValueMarker : uint8_t
{
    intValue = 1,
    boolTrue = 2,
    boolFalse = 3,
    doubleValue = 4,
    string = 5,
    int64Value = 6,
    array = 7,
    binary = 8,
    undefined = 9
};

/** Walks the stream exactly as juce::ValueTree::readFromStream consumes it,
    but fails instead of guessing wherever the data runs short or is corrupt. */
class StreamWalker
{
public:
    StreamWalker (const uint8_t* bytes, size_t size) : data (bytes), remaining (size) {}

    bool tree (int depth)
    {
        if (depth > maxNestingDepth || !nonEmptyString())
            return false;

        const auto numProperties = count();
        if (!numProperties)
            return false;

        for (int32_t i = 0; i < *numProperties; ++i)
            if (!nonEmptyString() || !value (depth))
                return false;

        const auto numChildren = count();
        if (!numChildren)
            return false;

        for (int32_t i = 0; i < *numChildren; ++i)
            if (!tree (depth + 1))
                return false;

        return true;
    }

private:
    bool skip (size_t numBytes)
    {
        if (numBytes > remaining)
            return false;
        data += numBytes;
        remaining -= numBytes;
        return true;
    }

    std::optional<uint8_t> byte()
    {
        if (remaining == 0)
            return std::nullopt;
        const auto b = *data;
        skip (1);
        return b;
    }

    bool nonEmptyString()
    {
        const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, remaining));
        if (end == nullptr || end == data)
            return false;
        return skip (static_cast<size_t> (end - data) + 1);
    }

    /** Reads a compressed int as juce::InputStream::readCompressedInt does: a
        size byte (bit 7 the sign, bits 0 to 6 the number of bytes), then up to
        four little-endian bytes taken as a signed 32-bit number. Anything the
        reader would not read to the same value is refused: more than four
        bytes (it stops after the size byte), bytes missing (it reads 0) and a
        negated INT_MIN (its negation is undefined). */
    std::optional<int32_t> compressedInt()
    {
        const auto sizeByte = byte();
        if (!sizeByte)
            return std::nullopt;

        const auto numBytes = static_cast<size_t> (*sizeByte & 0x7f);
        if (numBytes > 4 || numBytes > remaining)
            return std::nullopt;

        uint32_t magnitude = 0;
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<uint32_t> (data[i]) << (8 * i);
        skip (numBytes);

        const auto number = static_cast<int32_t> (magnitude);
        if ((*sizeByte & 0x80) == 0)
            return number;
        if (number == std::numeric_limits<int32_t>::min())
            return std::nullopt;
        return -number;
    }

    /** A count of following items: never negative, and never more items than
        bytes left, since each item takes at least one. */
    std::optional<int32_t> count()
    {
        const auto n = compressedInt();
        if (!n || *n < 0 || static_cast<size_t> (*n) > remaining)
            return std::nullopt;
        return n;
    }

    /** A value as juce::var::readFromStream reads it. Its reader takes the
        size only as a hint for most kinds, so a size that disagrees with what
        the kind holds marks a stream that JUCE's writer never made. */
    bool value (int depth)
    {
        const auto numBytes = compressedInt();
        if (!numBytes || *numBytes < 0)
            return false;
        if (*numBytes == 0)
            return true;

        const auto marker = byte();
        if (!marker)
            return false;

        const auto payload = static_cast<size_t> (*numBytes - 1);
        switch (static_cast<ValueMarker> (*marker))
        {
            case ValueMarker::intValue:
                return payload == 4 && skip (4);
            case ValueMarker::int64Value:
            case ValueMarker::doubleValue:
                return payload == 8 && skip (8);
            case ValueMarker::boolTrue:
            case ValueMarker::boolFalse:
                return payload == 0;
            case ValueMarker::string:
            case ValueMarker::binary:
            case ValueMarker::undefined:
                return skip (payload);
            case ValueMarker::array:
            {
                const auto before = remaining;
                return array (depth) && before - remaining == payload;
            }
        }
        return skip (payload);
    }

    bool array (int depth)
    {
        if (depth > maxNestingDepth)
            return false;

        const auto numElements = count();
        if (!numElements)
            return false;

        for (int32_t i = 0; i < *numElements; ++i)
            if (!value (depth + 1))
                return false;
        return true;
    }

    const uint8_t* data;
    size_t remaining;
};
} // namespace

bool isCompleteValueTreeStream (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0)
        return false;

    return StreamWalker (static_cast<const uint8_t*> (data), sizeInBytes).tree (0);
}
