#include "engine/ValueTreeStreamCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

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

/** What a node of one kind of the saved state may hold. */
struct NodeFormat
{
    std::string_view type;
    std::vector<std::string_view> propertyNames;
    std::vector<const NodeFormat*> childFormats;
    // The most children of this kind this version writes; a later one may
    // write more, so twice as many are accepted.
    int32_t childrenWritten;
};

const NodeFormat bindingFormat{"Binding", {"type", "channel", "number", "action", "target"}, {}, 0};
const NodeFormat midiBindingsFormat{"MidiBindings", {}, {&bindingFormat}, 128};
const NodeFormat patternTrackFormat{"PatternTrack", {"index", "steps", "accents", "length"}, {}, 0};
const NodeFormat patternFormat{"Pattern", {"index", "division"}, {&patternTrackFormat}, 8};
const NodeFormat trackFormat{"Track", {"index", "name", "midiNote", "muted", "solo"}, {}, 0};
const NodeFormat stateFormat{"TamborixState",
                             {"version", "midiMapId", "midiMapModified", "globalSwing", "globalRandom",
                              "patternChangeQuantisation", "swingEnabledMask", "randomEnabledMask",
                              "normalVelocity", "accentVelocity", "gateMs", "selectedPattern",
                              "playingPattern"},
                             {&trackFormat, &patternFormat, &midiBindingsFormat},
                             8 + 16 + 1};

/** Walks the stream exactly as juce::ValueTree::readFromStream consumes it,
    but fails instead of guessing wherever the data runs short or is corrupt.
    Given the formats a node may have, it also fails on anything outside them. */
class StreamWalker
{
public:
    StreamWalker (const uint8_t* bytes, size_t size) : data (bytes), remaining (size) {}

    /** A tree of any shape. */
    bool tree (int depth)
    {
        if (depth > maxNestingDepth || !nonEmptyString())
            return false;

        const auto numProperties = count();
        if (!numProperties)
            return false;

        for (int32_t i = 0; i < *numProperties; ++i)
            if (!nonEmptyString() || !value (depth, true))
                return false;

        const auto numChildren = count();
        if (!numChildren)
            return false;

        for (int32_t i = 0; i < *numChildren; ++i)
            if (!tree (depth + 1))
                return false;

        return true;
    }

    /** A tree whose type is one of these formats, and which keeps to it. */
    bool tree (const std::vector<const NodeFormat*>& formats)
    {
        const auto type = nonEmptyString();
        if (!type)
            return false;

        const NodeFormat* format = nullptr;
        for (const auto* candidate : formats)
            if (candidate->type == *type)
                format = candidate;
        if (format == nullptr)
            return false;

        // Each name at most once, so no more properties than names; the
        // counts are checked before anything they count is read.
        const auto numProperties = count();
        if (!numProperties || static_cast<size_t> (*numProperties) > format->propertyNames.size())
            return false;

        uint32_t namesSeen = 0;
        for (int32_t i = 0; i < *numProperties; ++i)
        {
            const auto name = nonEmptyString();
            if (!name)
                return false;

            const auto& names = format->propertyNames;
            const auto found = std::find (names.begin(), names.end(), *name);
            if (found == names.end())
                return false;

            const auto bit = uint32_t{1} << (found - names.begin());
            if ((namesSeen & bit) != 0)
                return false;
            namesSeen |= bit;

            // A list costs a juce::var for every item of one byte or more, and
            // no property of the state holds one.
            if (!value (0, false))
                return false;
        }

        const auto numChildren = count();
        if (!numChildren || *numChildren > 2 * format->childrenWritten)
            return false;

        for (int32_t i = 0; i < *numChildren; ++i)
            if (!tree (format->childFormats))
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

    /** A terminated string of at least one byte, without its terminator. */
    std::optional<std::string_view> nonEmptyString()
    {
        const auto* start = data;
        const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, remaining));
        if (end == nullptr || end == data)
            return std::nullopt;

        const auto length = static_cast<size_t> (end - data);
        skip (length + 1);
        return std::string_view (reinterpret_cast<const char*> (start), length);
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
    bool value (int depth, bool listsAllowed)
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
                if (!listsAllowed)
                    return false;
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
            if (!value (depth + 1, true))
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

bool isPluginStateStream (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0)
        return false;

    return StreamWalker (static_cast<const uint8_t*> (data), sizeInBytes).tree ({&stateFormat});
}
