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

/** A change of a rolling transport's tempo: from atSample on, the tempo moves
    linearly in time from what it was to toBpm over rampSamples (at once when
    that is 0), then stays there until the next change. */
struct TempoChange
{
    int64_t atSample = 0;
    double toBpm = 120.0;
    int64_t rampSamples = 0;
};

/** A rolling transport as the host has it, counted in samples from where it
    starts rolling: a tempo map of startBpm and then the changes (in time order,
    none starting inside the ramp before it), and the true quarter-note position
    that it gives. */
struct RollingTransport
{
    double sampleRate = 48000.0;
    double startPpq = 0.0;
    double startBpm = 120.0;
    std::vector<TempoChange> changes;

    double bpmAt (double sample) const
    {
        auto bpm = startBpm;
        for (const auto& change : changes)
        {
            const auto intoChange = sample - static_cast<double> (change.atSample);
            if (intoChange < 0.0)
                break;
            bpm = intoChange >= static_cast<double> (change.rampSamples)
                      ? change.toBpm
                      : bpm + (change.toBpm - bpm) * intoChange / static_cast<double> (change.rampSamples);
        }
        return bpm;
    }

    double samplesPerQuarterAt (double sample) const { return 60.0 * sampleRate / bpmAt (sample); }

    /** What a host that gives a ramp's starting tempo for the whole ramp says:
        inside a ramp the tempo where it began, elsewhere the tempo. */
    double rampStartBpmAt (double sample) const
    {
        for (const auto& change : changes)
            if (const auto intoChange = sample - static_cast<double> (change.atSample);
                intoChange >= 0.0 && intoChange < static_cast<double> (change.rampSamples))
                return bpmAt (static_cast<double> (change.atSample));
        return bpmAt (sample);
    }

    double ppqAt (double sample) const
    {
        // Beats per sample times 60 x sampleRate, summed section by section; a
        // linear ramp covers its samples at the mean of its two ends.
        double beatSamples = 0.0;
        double bpm = startBpm;
        double from = 0.0;
        for (const auto& change : changes)
        {
            const auto at = static_cast<double> (change.atSample);
            if (sample <= at)
                break;
            beatSamples += bpm * (at - from);
            const auto ramp = std::min (sample - at, static_cast<double> (change.rampSamples));
            const auto reached = change.rampSamples > 0 ? bpm + (change.toBpm - bpm) * ramp /
                                                                    static_cast<double> (change.rampSamples)
                                                        : change.toBpm;
            beatSamples += (bpm + reached) / 2.0 * ramp;
            bpm = reached;
            from = at + ramp;
            if (ramp < static_cast<double> (change.rampSamples))
                return startPpq + beatSamples / (60.0 * sampleRate);
        }
        beatSamples += bpm * (sample - from);
        return startPpq + beatSamples / (60.0 * sampleRate);
    }

    bool ramps() const
    {
        return std::any_of (changes.begin(), changes.end(),
                            [] (const TempoChange& change) { return change.rampSamples > 0; });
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
    bool quarterNotes = true;           // false: tempo and sample position only (LV2 hosts without a beat)
    bool roundsTo1920th = false;        // quarter notes rounded to 1/1920 beat (Ardour)
    bool clampsNegativeSamples = false; // JUCE's VST3 wrapper: negative sample positions read 0
    bool rampStartTempo = false;        // a ramp's starting tempo all through it (Ardour)
    bool barAndBeatInFloat = false;     // bar and beat in the bar, the latter in single precision (LV2)
    int beatsPerBar = 4;                // the meter the host reports...
    int beatUnit = 4;                   // ...whose beat its bar and beat are counted and rounded in

    juce::Optional<juce::AudioPlayHead::PositionInfo> reportAt (const RollingTransport& transport,
                                                                int64_t sample) const
    {
        auto timelineSample = transport.timelineSampleAt (sample);
        if (clampsNegativeSamples)
            timelineSample = std::max<int64_t> (0, timelineSample);

        std::optional<double> ppq;
        if (quarterNotes)
            ppq = barAndBeatInFloat ? fromBarAndBeat (transport.ppqAt (static_cast<double> (sample)))
                                    : roundedAsReported (transport.ppqAt (static_cast<double> (sample)));
        const auto at = static_cast<double> (sample);
        auto report = hostReport (true, rampStartTempo ? transport.rampStartBpmAt (at) : transport.bpmAt (at),
                                  timelineSample, ppq);
        report->setTimeSignature (juce::AudioPlayHead::TimeSignature{beatsPerBar, beatUnit});
        return report;
    }

    double roundedAsReported (double ppq) const
    {
        return roundsTo1920th ? std::round (ppq * 1920.0) / 1920.0 : ppq;
    }

    /** The bar and the beat within it, in the meter's beats, the beat rounded as
        the host rounds it and sent in single precision, put together again into
        quarter notes as JUCE's LV2 wrapper does. */
    double fromBarAndBeat (double ppq) const
    {
        const auto quartersPerBeat = 4.0 / beatUnit;
        const auto bar = std::floor (ppq / (beatsPerBar * quartersPerBeat));
        auto barBeat = (ppq - bar * beatsPerBar * quartersPerBeat) / quartersPerBeat;
        if (roundsTo1920th)
            barBeat = std::round (barBeat * 1920.0) / 1920.0;
        return (bar * beatsPerBar + static_cast<double> (static_cast<float> (barBeat))) * quartersPerBeat;
    }

    /** The same host in another meter. */
    HostReporting inMeter (int newBeatsPerBar, int newBeatUnit) const
    {
        auto host = *this;
        host.beatsPerBar = newBeatsPerBar;
        host.beatUnit = newBeatUnit;
        return host;
    }
};

/** The hosts the tests play through, by what they report. */
namespace hostPresets
{
/** The exact quarter-note position with every block. */
inline constexpr HostReporting exactHost{};

/** Quarter notes rounded to 1/1920 beat (Ardour with VST3). */
inline constexpr HostReporting roundingHost{.roundsTo1920th = true};

/** Rounded quarter notes, and negative sample positions read as 0, as JUCE's
    VST3 wrapper passes a count-in on. */
inline constexpr HostReporting roundingHostThroughVst3{.roundsTo1920th = true, .clampsNegativeSamples = true};

/** Tempo and sample position only, no quarter notes (Ardour with LV2). */
inline constexpr HostReporting samplesOnlyHost{.quarterNotes = false};

/** Tempo and sample position only, negative sample positions read as 0. */
inline constexpr HostReporting samplesOnlyHostThroughVst3{.quarterNotes = false,
                                                          .clampsNegativeSamples = true};

/** Exact quarter notes, and a ramp's starting tempo all through it. */
inline constexpr HostReporting exactHostWithRampStartTempo{.rampStartTempo = true};

/** Rounded quarter notes, and a ramp's starting tempo all through it (Ardour). */
inline constexpr HostReporting roundingHostWithRampStartTempo{.roundsTo1920th = true, .rampStartTempo = true};

/** Bar and beat, the beat rounded to 1/1920 and sent in single precision (LV2),
    and a ramp's starting tempo all through it. */
inline constexpr HostReporting barAndBeatHostWithRampStartTempo{
    .roundsTo1920th = true, .rampStartTempo = true, .barAndBeatInFloat = true};
} // namespace hostPresets

/** Block sizes taken in turn. */
struct BlockSizes
{
    std::vector<int> sizes;

    int operator[] (size_t block) const { return sizes[block % sizes.size()]; }
};
