#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "tests/support/HostTransport.h"

/** A meter from a bar on: the song's meters in bar order, the first from bar 0. */
struct MeterChange
{
    int64_t atBar = 0;
    int beatsPerBar = 4;
    int beatUnit = 4;
};

/** Where a quarter-note position lies in bars and beats of the song's meters. */
struct BarPosition
{
    int64_t bar = 0;
    int beat = 0; // whole beats of the meter into the bar
    double quartersIntoBeat = 0.0;
    MeterChange meter;
};

inline BarPosition barPositionAt (const std::vector<MeterChange>& meters, double ppq)
{
    double barStart = 0.0;
    for (size_t i = 0;; ++i)
    {
        const auto& meter = meters[i];
        const auto barQuarters = meter.beatsPerBar * 4.0 / meter.beatUnit;
        const auto nextBar = i + 1 < meters.size() ? meters[i + 1].atBar : INT64_MAX;
        const auto sectionEnd = barStart + static_cast<double> (nextBar - meter.atBar) * barQuarters;
        if (ppq < sectionEnd || i + 1 == meters.size())
        {
            const auto barsIn = std::floor ((ppq - barStart) / barQuarters);
            const auto intoBar = ppq - barStart - barsIn * barQuarters;
            const auto beatQuarters = 4.0 / meter.beatUnit;
            const auto beat = static_cast<int> (std::floor (intoBar / beatQuarters));
            return {meter.atBar + static_cast<int64_t> (barsIn), beat, intoBar - beat * beatQuarters, meter};
        }
        barStart = sectionEnd;
    }
}

/** What JUCE's LV2 wrapper (with the project's patch) hands the plugin for a
    time:Position of bar, beat in bar, meter and tempo: quarter notes, every bar
    counted in the meter given, the bar count and the bar's start marking it. */
inline juce::Optional<juce::AudioPlayHead::PositionInfo>
lv2WrapperReport (int64_t frame, int64_t bar, float barBeat, int beatsPerBar, int beatUnit, float bpm)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeInSamples (frame);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{beatsPerBar, beatUnit});
    const auto quartersPerBeat = 4.0 / beatUnit;
    info.setBpm (static_cast<double> (bpm) * quartersPerBeat);
    const auto barStart = static_cast<double> (bar) * beatsPerBar * quartersPerBeat;
    info.setBarCount (bar);
    info.setPpqPositionOfLastBarStart (barStart);
    info.setPpqPosition (barStart + static_cast<double> (barBeat) * quartersPerBeat);
    return info;
}

/** What the wrapper hands on for a report of a bar position whose beat in the
    bar, in the host's own counting, is beatInBar. */
inline juce::Optional<juce::AudioPlayHead::PositionInfo>
barPositionReport (int64_t frame, const BarPosition& where, double beatInBar, double bpm)
{
    return lv2WrapperReport (frame, where.bar, static_cast<float> (beatInBar), where.meter.beatsPerBar,
                             where.meter.beatUnit, static_cast<float> (bpm));
}

/** Ardour 7 as it writes time:Position for an LV2: at the start of a cycle, only
    when the cycle does not start where the last one ended, the tempo section's
    tempo changed, or its own beat count (whole beats), rounded to a hundredth,
    is not where the last cycle's tempo predicted: every cycle that moves a
    twohundredth of a beat or more, else the first cycle of each beat. The beat within the bar is the meter's
   whole beats plus the fraction in quarter notes, rounded to 1/1920; the tempo is the section's own (a ramp's
   starting tempo), in quarter notes. */
class ArdourLv2Writer
{
public:
    ArdourLv2Writer (RollingTransport transportIn, std::vector<MeterChange> metersIn)
        : transport (std::move (transportIn)), meters (std::move (metersIn))
    {
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> operator() (int64_t sample, int blockSize)
    {
        const auto at = static_cast<double> (sample);
        const auto where = barPositionAt (meters, transport.ppqAt (at));
        const auto ticks = std::round (where.quartersIntoBeat * 1920.0);
        const auto bpm = transport.rampStartBpmAt (at);
        // Its ticks are divided by 1920 in whole numbers: the beat count it
        // predicts from is a whole beat.
        const auto beatPosition = static_cast<double> (where.bar * where.meter.beatsPerBar + where.beat);

        const auto changed = sample != nextFrame || bpm != lastBpm ||
                             std::rint (100.0 * beatPosition) != std::rint (100.0 * nextBeat);
        nextFrame = sample + blockSize;
        lastBpm = bpm;
        nextBeat = beatPosition + blockSize * bpm / (60.0 * transport.sampleRate);
        if (!changed)
            return {};
        return barPositionReport (sample, where, where.beat + ticks / 1920.0, bpm);
    }

    RollingTransport transport;
    std::vector<MeterChange> meters;
    int64_t nextFrame = -1;
    double lastBpm = 0.0;
    double nextBeat = 0.0;
};

/** A JACK timebase master's BBT as jalv passes it to an LV2: bar, beat and
    ticks (1920 to the meter's beat, rounded) in the meter's beats, the tempo
    in beats of the meter's beat unit; sent only when the transport starts or
    moves off where it was heading, or the tempo changes. */
class JackBbtThroughJalv
{
public:
    JackBbtThroughJalv (RollingTransport transportIn, std::vector<MeterChange> metersIn)
        : transport (std::move (transportIn)), meters (std::move (metersIn))
    {
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> operator() (int64_t sample, int blockSize)
    {
        const auto at = static_cast<double> (sample);
        const auto where = barPositionAt (meters, transport.ppqAt (at));
        const auto beatQuarters = 4.0 / where.meter.beatUnit;
        const auto ticks = std::round (where.quartersIntoBeat / beatQuarters * 1920.0);
        const auto bpm = transport.bpmAt (at) / beatQuarters;

        const auto changed = sample != nextFrame || bpm != lastBpm;
        nextFrame = sample + blockSize;
        lastBpm = bpm;
        if (!changed)
            return {};
        return barPositionReport (sample, where, where.beat + ticks / 1920.0, bpm);
    }

    RollingTransport transport;
    std::vector<MeterChange> meters;
    int64_t nextFrame = -1;
    double lastBpm = 0.0;
};
