#pragma once

#include <juce_core/juce_core.h>

#include "engine/io/ValueTreeStreamCheck.h"

/** Plugin states far larger than any the processor saves: the two shapes
    that freeze JUCE's reader, and the largest the state check lets through. */
namespace oversizedStates
{
/** A root with this many properties, each a small int under a name of its own:
    JUCE searches the ones it has for each new one (83,000 took 1.7 s). */
inline juce::MemoryBlock withProperties (int count)
{
    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    stream.writeCompressedInt (count);
    for (int i = 0; i < count; ++i)
    {
        stream.writeString ("p" + juce::String (i));
        juce::var (i % 16).writeToStream (stream);
    }
    stream.writeCompressedInt (0);
    return stream.getMemoryBlock();
}

/** A root with this many empty children of the type, a tree each for JUCE to
    allocate (25 million took 5 s and 2.6 GB). */
inline juce::MemoryBlock withChildren (const char* type, int count)
{
    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    stream.writeCompressedInt (0);
    stream.writeCompressedInt (count);
    for (int i = 0; i < count; ++i)
    {
        stream.writeString (type);
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (0);
    }
    return stream.getMemoryBlock();
}

/** A name as long as names may be, different for every round and number,
    and the same as the others but for its last bytes, so that every
    comparison in JUCE's name pool runs its whole length. A new round makes
    names that JUCE has not pooled yet. */
inline juce::String longName (int round, int number)
{
    const auto tail = "_" + juce::String (round) + "_" + juce::String (number);
    return juce::String::repeatedString ("n",
                                         static_cast<int> (pluginStateBounds::maxNameBytes) - tail.length()) +
           tail;
}

/** As many nodes and values as a state may hold, under as many different
    names, each as long as a name may be, as the state may hold: JUCE
    allocating and pooling at its most. */
inline juce::MemoryBlock atTheBounds (int round = 0)
{
    namespace bounds = pluginStateBounds;
    constexpr int numGroups = 4;
    constexpr int leavesPerGroup = (bounds::maxNodes - 1 - numGroups) / numGroups;
    constexpr int valuesPerLeaf = bounds::maxValues / (numGroups * leavesPerGroup);
    // The root's, the groups' and the other leaves' types, and one property name a value.
    constexpr int longLeafTypes = bounds::maxDistinctNames - 3 - valuesPerLeaf;
    static_assert (leavesPerGroup <= bounds::maxChildrenPerNode &&
                   valuesPerLeaf <= bounds::maxPropertiesPerNode);

    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    stream.writeCompressedInt (0);
    stream.writeCompressedInt (numGroups);
    for (int g = 0; g < numGroups; ++g)
    {
        stream.writeString ("Group");
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (leavesPerGroup);
        for (int leaf = 0; leaf < leavesPerGroup; ++leaf)
        {
            const auto number = g * leavesPerGroup + leaf;
            stream.writeString (number < longLeafTypes ? longName (round, number) : juce::String ("Leaf"));
            stream.writeCompressedInt (valuesPerLeaf);
            for (int p = 0; p < valuesPerLeaf; ++p)
            {
                stream.writeString ("v" + juce::String (p));
                juce::var (p).writeToStream (stream);
            }
            stream.writeCompressedInt (0);
        }
    }
    return stream.getMemoryBlock();
}

/** As many bytes as a state may hold, nearly all of them property names as
    long as names may be, as many different ones as the state may hold: JUCE
    looking names up in its pool at its most. */
inline juce::MemoryBlock longNamesToTheByteBound (int round = 0)
{
    namespace bounds = pluginStateBounds;
    constexpr int perNode = bounds::maxPropertiesPerNode;
    constexpr int names = (bounds::maxDistinctNames - 2) / perNode * perNode;
    // A name with its terminator, then an int: its size (two bytes), its marker and four bytes.
    constexpr auto bytesPerValue = static_cast<int> (bounds::maxNameBytes) + 1 + 7;
    constexpr auto numNodes = static_cast<int> (bounds::maxStateBytes) / (perNode * bytesPerValue + 16);

    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    stream.writeCompressedInt (0);
    stream.writeCompressedInt (numNodes);
    for (int n = 0; n < numNodes; ++n)
    {
        stream.writeString ("Node");
        stream.writeCompressedInt (perNode);
        for (int p = 0; p < perNode; ++p)
        {
            stream.writeString (longName (round, (n * perNode + p) % names));
            juce::var (p).writeToStream (stream);
        }
        stream.writeCompressedInt (0);
    }
    return stream.getMemoryBlock();
}

/** A state whose first track's name takes nearly every byte a state may hold. */
inline juce::MemoryBlock longTrackNameToTheByteBound()
{
    juce::ValueTree track ("Track");
    track.setProperty ("index", 0, nullptr);
    track.setProperty (
        "name", juce::String::repeatedString ("K", static_cast<int> (pluginStateBounds::maxStateBytes) - 64),
        nullptr);
    juce::ValueTree state ("TamborixState");
    state.appendChild (track, nullptr);

    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    return stream.getMemoryBlock();
}
} // namespace oversizedStates
