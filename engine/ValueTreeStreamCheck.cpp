#include "engine/ValueTreeStreamCheck.h"

#include <cstdint>
#include <cstring>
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

        for (int64_t i = 0; i < *numProperties; ++i)
            if (!nonEmptyString() || !value (depth))
                return false;

        const auto numChildren = count();
        if (!numChildren)
            return false;

        for (int64_t i = 0; i < *numChildren; ++i)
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

    std::optional<int64_t> compressedInt()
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

        const auto value = static_cast<int64_t> (static_cast<int32_t> (magnitude));
        return (*sizeByte & 0x80) != 0 ? -value : value;
    }

    /** A count of following items: never negative, and never more items than
        bytes left, since each item takes at least one. */
    std::optional<int64_t> count()
    {
        const auto n = compressedInt();
        if (!n || *n < 0 || static_cast<size_t> (*n) > remaining)
            return std::nullopt;
        return n;
    }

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
                return skip (4);
            case ValueMarker::int64Value:
            case ValueMarker::doubleValue:
                return skip (8);
            case ValueMarker::boolTrue:
            case ValueMarker::boolFalse:
                return true;
            case ValueMarker::string:
            case ValueMarker::binary:
            case ValueMarker::undefined:
                return skip (payload);
            case ValueMarker::array:
                return array (depth);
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

        for (int64_t i = 0; i < *numElements; ++i)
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
