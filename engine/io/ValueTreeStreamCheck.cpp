#include "engine/io/ValueTreeStreamCheck.h"

#include "engine/io/Utf8Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <juce_core/juce_core.h>

// The walk consumes a stream exactly as this version's reader does; a JUCE
// that reads one byte differently makes it pass what JUCE reads otherwise.
static_assert (JUCE_MAJOR_VERSION == 8 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 6,
               "The state stream check follows JUCE 8.0.6's readers: re-read the new JUCE's "
               "ValueTree::readFromStream, var::readFromStream (every value marker and the sizes it "
               "trusts), InputStream::readCompressedInt and Identifier's name pool, bring the walker "
               "and its tests in line, then name the new version here.");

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

// A list's length is bounded by the values left in the whole state.
constexpr auto anyLength = std::numeric_limits<int32_t>::max();

constexpr char stateType[] = "TamborixState";

/** Walks the stream exactly as juce::ValueTree::readFromStream consumes it,
    but fails instead of guessing wherever the data runs short or is corrupt,
    or holds a name or more than a plugin state may hold. */
class StreamWalker
{
public:
    StreamWalker (const uint8_t* bytes, size_t size) : data (bytes), remaining (size) {}

    bool tree (int depth)
    {
        if (depth > maxNestingDepth || !name())
            return false;

        // The counts are checked before anything they count is read.
        const auto numProperties = count (pluginStateBounds::maxPropertiesPerNode);
        if (!numProperties || !take (valuesLeft, *numProperties))
            return false;

        PropertyNames names;
        for (int32_t i = 0; i < *numProperties; ++i)
        {
            const auto propertyName = name();
            if (!propertyName || !names.addIfNew (*propertyName) || !value (depth))
                return false;
        }

        const auto numChildren = count (pluginStateBounds::maxChildrenPerNode);
        if (!numChildren || !take (nodesLeft, *numChildren))
            return false;

        for (int32_t i = 0; i < *numChildren; ++i)
            if (!tree (depth + 1))
                return false;

        return true;
    }

private:
    /** The property names met on one node so far; a node has few properties. */
    class PropertyNames
    {
    public:
        bool addIfNew (std::string_view propertyName)
        {
            const auto end = names.begin() + static_cast<std::ptrdiff_t> (numNames);
            if (numNames == names.size() || std::find (names.begin(), end, propertyName) != end)
                return false;

            names[numNames++] = propertyName;
            return true;
        }

    private:
        std::array<std::string_view, pluginStateBounds::maxPropertiesPerNode> names{};
        size_t numNames = 0;
    };

    static bool take (int32_t& left, int32_t amount)
    {
        if (amount > left)
            return false;
        left -= amount;
        return true;
    }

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

    /** A type or property name: terminated, at least one byte, short and
        well-formed UTF-8 (nothing JUCE's name pool would take for another name). */
    std::optional<std::string_view> name()
    {
        const auto* start = data;
        const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, remaining));
        if (end == nullptr || end == data)
            return std::nullopt;

        const auto length = static_cast<size_t> (end - data);
        const std::string_view text (reinterpret_cast<const char*> (start), length);
        if (length > pluginStateBounds::maxNameBytes || !isWellFormedUtf8 (text) || !isKnownOrNew (text))
            return std::nullopt;

        skip (length + 1);
        return text;
    }

    /** Whether the name was met before, or is new and there is room for it. */
    bool isKnownOrNew (std::string_view text)
    {
        if (distinctNames.contains (text))
            return true;
        if (distinctNames.size() == static_cast<size_t> (pluginStateBounds::maxDistinctNames))
            return false;

        distinctNames.insert (text);
        return true;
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

    /** A count of following items: never negative, never more than the bound,
        and never more items than bytes left, since each item takes at least one. */
    std::optional<int32_t> count (int32_t bound)
    {
        const auto n = compressedInt();
        if (!n || *n < 0 || *n > bound || static_cast<size_t> (*n) > remaining)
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

        const auto numElements = count (anyLength);
        if (!numElements || !take (valuesLeft, *numElements))
            return false;

        for (int32_t i = 0; i < *numElements; ++i)
            if (!value (depth + 1))
                return false;
        return true;
    }

    const uint8_t* data;
    size_t remaining;
    // The root is a node too.
    int32_t nodesLeft = pluginStateBounds::maxNodes - 1;
    int32_t valuesLeft = pluginStateBounds::maxValues;
    // Views into the data, which outlives the walk.
    std::unordered_set<std::string_view> distinctNames;
};

bool startsWithStateType (const void* data, size_t sizeInBytes)
{
    if (data == nullptr)
        return false;

    // The type with its terminator: "TamborixStateX" is another type.
    return sizeInBytes >= sizeof (stateType) && std::memcmp (data, stateType, sizeof (stateType)) == 0;
}
} // namespace

bool isPluginStateStream (const void* data, size_t sizeInBytes)
{
    // The type check also refuses no data at all.
    return sizeInBytes <= pluginStateBounds::maxStateBytes && startsWithStateType (data, sizeInBytes) &&
           StreamWalker (static_cast<const uint8_t*> (data), sizeInBytes).tree (0);
}
