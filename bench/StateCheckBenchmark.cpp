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

// A restore of the slowest states the check takes, each at some of its
// bounds: the most nodes and values under the most names, the most bytes of
// long names, the most bytes in one track name. Every round brings names JUCE
// has not pooled yet, as a state from elsewhere would.
void restoreTheSlowestStatesTheBoundsAllow (benchmark::State& state)
{
    const auto shape = state.range (0);
    TamborixAudioProcessor processor;
    int round = 0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++round;
        const auto block = shape == 0   ? oversizedStates::atTheBounds (round)
                           : shape == 1 ? oversizedStates::longNamesToTheByteBound (round)
                                        : oversizedStates::longTrackNameToTheByteBound();
        bytes = block.getSize();
        state.ResumeTiming();

        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }
    state.counters["state_bytes"] = static_cast<double> (bytes);
}
} // namespace

BENCHMARK (refuseManyProperties)->Arg (83'000)->Arg (250'000);
BENCHMARK (refuseManyChildren)->Arg (25'000'000);
BENCHMARK (acceptSavedState);
BENCHMARK (restoreTheSlowestStatesTheBoundsAllow)
    ->ArgName ("nodesValuesNames_longNames_longTrackName")
    ->DenseRange (0, 2)
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
