#include <benchmark/benchmark.h>

#include "engine/TamborixAudioProcessor.h"
#include "tests/support/ScriptedPlayHead.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0;

// Every step of every track on, half of them accented, randomness at 50 %: the
// busiest the clock gets.
void processBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));

    TamborixAudioProcessor processor;
    ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
        processor.setPatternTrackMasks (0, track, 0xFFFF, 0x5555);
    processor.setGlobalRandomness (50.0f);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    int64_t samplePosition = 0;

    for (auto _ : state)
    {
        midi.clear();
        playHead.setPlaying (bpm, sampleRate, samplePosition);
        processor.processBlock (audio, midi);
        samplePosition += blockSize;
        benchmark::DoNotOptimize (midi.getNumEvents());
    }

    // Rate counters divide by the CPU seconds spent; inverted, they read as CPU time
    // per block and CPU time per second of audio (the share of real time used).
    const auto blocks = static_cast<double> (state.iterations());
    state.counters["cpu_per_block"] =
        benchmark::Counter (blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpu_per_audio_second"] = benchmark::Counter (
        blocks * blockSize / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (processBlock)->Arg (256)->Arg (1024);
