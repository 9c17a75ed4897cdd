#pragma once

#include <juce_core/juce_core.h>

/** Plugin states far larger than any the processor saves, in the two shapes
    that freeze JUCE's reader. */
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
} // namespace oversizedStates
