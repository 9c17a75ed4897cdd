#include <benchmark/benchmark.h>

#include "engine/TamborixAudioProcessor.h"
#include "engine/ValueTreeStreamCheck.h"

namespace
{
/** A root with this many properties, each a small int (83,000 of them took
    JUCE's reader 1.7 s, as it searches the ones it has for each new one). */
juce::MemoryBlock stateWithProperties (int count)
{
    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    stream.writeCompressedInt (count);
    for (int i = 0; i < count; ++i)
    {
        stream.writeString ("selectedPattern");
        juce::var (i).writeToStream (stream);
    }
    stream.writeCompressedInt (0);
    return stream.getMemoryBlock();
}

/** A root with this many children of four bytes each, a tree each for JUCE to
    allocate (25 million took it 5 s and 2.6 GB). */
juce::MemoryBlock stateWithChildren (int count)
{
    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    stream.writeCompressedInt (0);
    stream.writeCompressedInt (count);
    for (int i = 0; i < count; ++i)
    {
        stream.writeString ("x");
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (0);
    }
    return stream.getMemoryBlock();
}

void checkState (benchmark::State& state, const juce::MemoryBlock& block)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (isPluginStateStream (block.getData(), block.getSize()));
    state.counters["state_bytes"] = static_cast<double> (block.getSize());
}

void refuseManyProperties (benchmark::State& state)
{
    checkState (state, stateWithProperties (static_cast<int> (state.range (0))));
}

void refuseManyChildren (benchmark::State& state)
{
    checkState (state, stateWithChildren (static_cast<int> (state.range (0))));
}

// For scale: the check on a state the processor saves, with every binding slot taken.
void acceptSavedState (benchmark::State& state)
{
    TamborixAudioProcessor processor;
    for (int i = 0; i < 128; ++i)
        processor.addBinding ({i % 2, 1 + i % 16, i, 1 + i % 13, i});
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    checkState (state, block);
}
} // namespace

BENCHMARK (refuseManyProperties)->Arg (83'000)->Arg (250'000);
BENCHMARK (refuseManyChildren)->Arg (25'000'000);
BENCHMARK (acceptSavedState);
