#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

/** What a host's play head says for one block; unset fields stay unset. */
inline juce::Optional<juce::AudioPlayHead::PositionInfo>
hostReport (bool playing, std::optional<double> bpm, std::optional<int64_t> sample, std::optional<double> ppq)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    if (bpm)
        info.setBpm (*bpm);
    if (sample)
        info.setTimeInSamples (*sample);
    if (ppq)
        info.setPpqPosition (*ppq);
    return info;
}

/** A rolling transport as the host has it, counted in samples from where it
    starts rolling: a tempo that stays at startBpm until rampStart, then ramps
    linearly in time to endBpm over rampSamples (steps at once when that is 0)
    and then stays, and the true quarter-note position that tempo gives. */
struct RollingTransport
{
    double sampleRate = 48000.0;
    double startPpq = 0.0;
    double startBpm = 120.0;
    double endBpm = 120.0;
    int64_t rampSamples = 0;
    int64_t rampStart = 0;

    double bpmAt (double sample) const
    {
        const auto intoRamp = sample - static_cast<double> (rampStart);
        if (intoRamp < 0.0)
            return startBpm;
        if (intoRamp >= static_cast<double> (rampSamples))
            return endBpm;
        return startBpm + (endBpm - startBpm) * intoRamp / static_cast<double> (rampSamples);
    }

    double ppqAt (double sample) const
    {
        const auto before = std::clamp (sample, 0.0, static_cast<double> (rampStart));
        const auto ramp = std::clamp (sample - before, 0.0, static_cast<double> (rampSamples));
        const auto after = sample - before - ramp;
        const auto rampBeats = rampSamples > 0
                                   ? startBpm * ramp + (endBpm - startBpm) * ramp * ramp /
                                                           (2.0 * static_cast<double> (rampSamples))
                                   : 0.0;
        return startPpq + (startBpm * before + rampBeats + endBpm * after) / (60.0 * sampleRate);
    }

    /** The first sample at which the position reaches ppq. */
    int64_t firstSampleAtOrAfter (double ppq) const
    {
        int64_t low = -1; // ppqAt (low) < ppq
        int64_t high = 1;
        while (ppqAt (static_cast<double> (high)) < ppq)
            high *= 2;
        if (ppqAt (0.0) >= ppq)
            return 0;
        while (high - low > 1)
        {
            const auto middle = low + (high - low) / 2;
            (ppqAt (static_cast<double> (middle)) >= ppq ? high : low) = middle;
        }
        return high;
    }

    /** The host's own sample position: counted from where the position is 0
        (negative before it). */
    int64_t timelineSampleAt (int64_t sample) const
    {
        if (startPpq >= 0.0)
            return sample + std::llround (startPpq * 60.0 * sampleRate / startBpm);

        // Where the position passes 0, to the nearest sample.
        int64_t low = 0;
        int64_t high = firstSampleAtOrAfter (0.0);
        if (high > 0 &&
            std::abs (ppqAt (static_cast<double> (high - 1))) < std::abs (ppqAt (static_cast<double> (high))))
            low = high - 1;
        else
            low = high;
        return sample - low;
    }
};

/** How a host reports a rolling transport. */
struct HostReporting
{
    bool quarterNotes = true;           // false: tempo and sample position only (LV2 in Ardour)
    bool roundsTo1920th = false;        // quarter notes rounded to 1/1920 beat (VST3 in Ardour)
    bool clampsNegativeSamples = false; // JUCE's VST3 wrapper: negative sample positions read 0

    juce::Optional<juce::AudioPlayHead::PositionInfo> reportAt (const RollingTransport& transport,
                                                                int64_t sample) const
    {
        auto timelineSample = transport.timelineSampleAt (sample);
        if (clampsNegativeSamples)
            timelineSample = std::max<int64_t> (0, timelineSample);

        std::optional<double> ppq;
        if (quarterNotes)
        {
            ppq = transport.ppqAt (static_cast<double> (sample));
            if (roundsTo1920th)
                ppq = std::round (*ppq * 1920.0) / 1920.0;
        }
        return hostReport (true, transport.bpmAt (static_cast<double> (sample)), timelineSample, ppq);
    }
};

/** Block sizes taken in turn. */
struct BlockSizes
{
    std::vector<int> sizes;

    int operator[] (size_t block) const { return sizes[block % sizes.size()]; }
};
