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

/** As many nodes and property values as a state may hold, every type and
    property name different, so that JUCE pools each of them: its reading at
    its most costly among the states the check takes. */
inline juce::MemoryBlock atTheBounds()
{
    namespace bounds = pluginStateBounds;
    constexpr int numGroups = 4;
    constexpr int leavesPerGroup = (bounds::maxNodes - 1 - numGroups) / numGroups;
    constexpr int propertiesPerLeaf = bounds::maxValues / (numGroups * leavesPerGroup);
    static_assert (leavesPerGroup <= bounds::maxChildrenPerNode);

    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    stream.writeCompressedInt (0);
    stream.writeCompressedInt (numGroups);
    for (int g = 0; g < numGroups; ++g)
    {
        stream.writeString ("Group" + juce::String (g));
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (leavesPerGroup);
        for (int leaf = 0; leaf < leavesPerGroup; ++leaf)
        {
            const auto id = juce::String (g * leavesPerGroup + leaf);
            stream.writeString ("Leaf" + id);
            stream.writeCompressedInt (propertiesPerLeaf);
            for (int p = 0; p < propertiesPerLeaf; ++p)
            {
                stream.writeString ("property" + id + "_" + juce::String (p));
                juce::var (p).writeToStream (stream);
            }
            stream.writeCompressedInt (0);
        }
    }
    return stream.getMemoryBlock();
}
} // namespace oversizedStates
