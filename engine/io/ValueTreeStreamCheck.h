#pragma once

#include <cstddef>
#include <cstdint>

/** The most a plugin state may hold, far beyond what this version saves
    (282 nodes, 1237 properties, at most 128 children and 13 properties on one
    node), so that a later version that adds properties and nodes still
    restores, while JUCE's reading stays quick and small. */
namespace pluginStateBounds
{
constexpr size_t maxNameBytes = 128;
constexpr int32_t maxPropertiesPerNode = 64;
constexpr int32_t maxChildrenPerNode = 1024;
constexpr int32_t maxNodes = 4096;
// Every property and every item of a list counts as one value.
constexpr int32_t maxValues = 16384;
} // namespace pluginStateBounds

/** Whether the bytes start with one complete value tree in JUCE's binary
    stream format whose root is a "TamborixState" and which JUCE reads safely.
    Complete: every string terminated, every count and size read to the value
    JUCE's reader reads and within the data, every value's size what its kind
    holds, nesting no deeper than a state needs. Safe: every type and property
    name well-formed UTF-8 and no longer than the bound, each property name
    given once on its node, and no more properties and children on one node,
    and no more nodes and values in all, than the bounds above.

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
