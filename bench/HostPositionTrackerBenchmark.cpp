#include <benchmark/benchmark.h>

#include "engine/HostPositionTracker.h"
#include "tests/support/HostTransport.h"

namespace
{
// The tracker's busiest case: a host that rounds its position and reports a
// ramp's starting tempo for the whole ramp, so every block measures the tempo
// from a stretch of positions. The transport ramps from 60 to 240 bpm and back,
// over and over.
void trackStaleRamp (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    constexpr double sampleRate = 48000.0;
    constexpr int64_t rampSamples = 4 * 48000;
    const HostReporting host{true, true, false, true};

    RollingTransport transport{sampleRate, 0.0, 60.0, {}};
    for (int64_t at = 48000; at < 3600 * 48000; at += 2 * rampSamples)
    {
        transport.changes.push_back ({at, 240.0, rampSamples});
        transport.changes.push_back ({at + rampSamples, 60.0, rampSamples});
    }

    // The reports are made up front: the host's own arithmetic is not ours.
    std::vector<juce::Optional<juce::AudioPlayHead::PositionInfo>> reports;
    for (int64_t sample = 0; sample < 60 * 48000; sample += blockSize)
        reports.push_back (host.reportAt (transport, sample));

    HostPositionTracker tracker;
    size_t block = 0;
    for (auto _ : state)
    {
        if (block == reports.size())
        {
            tracker.reset();
            block = 0;
        }
        benchmark::DoNotOptimize (tracker.update (reports[block++], sampleRate, blockSize));
    }

    const auto blocks = static_cast<double> (state.iterations());
    state.counters["cpu_per_audio_second"] = benchmark::Counter (
        blocks * blockSize / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (trackStaleRamp)->Arg (64)->Arg (1024);
