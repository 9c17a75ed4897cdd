#pragma once

#include <cstddef>
#include <cstdint>

/** The most a plugin state may hold. What makes JUCE's reading slow is bounded
    tightly: new names (every one goes into a pool the whole process shares,
    and each costs more the more the pool holds), nesting, and the bytes in
    all. What a later version may plausibly need more of is bounded far beyond
    what this version saves (282 nodes, 1237 values, at most 128 children and
    13 properties on one node): one node per step of 16 tracks, 16 patterns
    and 32 steps, each with a dozen values, restores, while the slowest state
    the bounds let through still restores in well under half a second. */
namespace pluginStateBounds
{
constexpr size_t maxNameBytes = 128;
// Different type and property names in the whole state.
constexpr int32_t maxDistinctNames = 4096;
constexpr int32_t maxPropertiesPerNode = 64;
constexpr int32_t maxChildrenPerNode = 16384;
constexpr int32_t maxNodes = 65536;
// Every property and every item of a list counts as one value.
constexpr int32_t maxValues = 262144;
constexpr size_t maxStateBytes = 8 * 1024 * 1024;
} // namespace pluginStateBounds

/** Whether the bytes start with one complete value tree in JUCE's binary
    stream format whose root is a "TamborixState" and which JUCE reads safely.
    Complete: every string terminated, every count and size read to the value
    JUCE's reader reads and within the data, every value's size what its kind
    holds, nesting no deeper than a state needs. Safe: every type and property
    name well-formed UTF-8 and no longer than the bound, each property name
    given once on its node, and no more properties and children on one node,
    and no more different names, nodes, values and bytes in all, than the
    bounds above.

    Any other name, node or value is fine here: the restore reads only what
    it knows and ignores the rest.

    JUCE's reader trusts its input: a truncated stream reads as a valid but
    partial tree, and a corrupt count can make it reserve gigabytes. It turns
    every type and property name into an Identifier, which lives in a pool
    shared by the whole process, matched by a comparison that takes some byte
    sequences that are not valid UTF-8 for the end of the text: a state
    naming its root "TamborixState" and one stray byte would leave that name
    in the pool for every later save of any instance. The reader also
    compares a repeated name's values in ways that are undefined for some of
    them, its time grows with the square of the properties on one node and
    with the square of the new names it pools, and a node of three bytes
    costs it an allocation of a hundred. Restoring a state checks the bytes
    with this first and refuses anything else whole, so JUCE never reads it. */
bool isPluginStateStream (const void* data, size_t sizeInBytes);
