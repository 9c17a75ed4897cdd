#include <benchmark/benchmark.h>

#include "engine/TamborixAudioProcessor.h"
#include "engine/io/ValueTreeStreamCheck.h"
#include "tests/support/OversizedStates.h"

namespace
{
void checkState (benchmark::State& state, const juce::MemoryBlock& block)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (isPluginStateStream (block.getData(), block.getSize()));
    state.counters["state_bytes"] = static_cast<double> (block.getSize());
}

void refuseManyProperties (benchmark::State& state)
{
    checkState (state, oversizedStates::withProperties (static_cast<int> (state.range (0))));
}

void refuseManyChildren (benchmark::State& state)
{
    checkState (state, oversizedStates::withChildren ("Track", static_cast<int> (state.range (0))));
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

// The check and JUCE's reading of the largest state the check takes, with
// thousands of different names.
void juceReadsAStateAtTheBounds (benchmark::State& state)
{
    const auto block = oversizedStates::atTheBounds();
    for (auto _ : state)
    {
        const auto accepted = isPluginStateStream (block.getData(), block.getSize());
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (block.getData(), block.getSize()));
        benchmark::DoNotOptimize (accepted);
    }
    state.counters["state_bytes"] = static_cast<double> (block.getSize());
}
} // namespace

BENCHMARK (refuseManyProperties)->Arg (83'000)->Arg (250'000);
BENCHMARK (refuseManyChildren)->Arg (25'000'000);
BENCHMARK (acceptSavedState);
BENCHMARK (juceReadsAStateAtTheBounds);
