#pragma once

#include <cstdint>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

/** One block's play-head report, read and bounded before any arithmetic: what
    the position tracker works from. Values beyond reason count as not given. */
struct HostReport
{
    static constexpr double maxTempo = 10000.0;
    static constexpr double maxPosition = 1.0e9;
    static constexpr int64_t maxSamplePosition = int64_t{1} << 60;
    static constexpr int maxMeterValue = 64;

    /** A position that JUCE's LV2 wrapper put together from a bar and the beat in
        it: every bar counted in the meter reported with it. */
    struct BarAndBeat
    {
        int64_t bar = 0;
        double barStartPpq = 0.0; // the bar's start, were the meter the same since bar 0
        double beatInBar = 0.0;   // the host's own beat count within the bar
        int beatsPerBar = 4;
        int beatUnit = 4;
    };

    /** Whether the play head said anything at all this block (LV2 hosts send a
        position only when something changes). */
    bool given = false;
    bool playing = false;
    /** Quarter notes per minute; 0 when none was given. */
    double bpm = 0.0;
    std::optional<int64_t> sample;
    std::optional<double> ppq;
    std::optional<BarAndBeat> barAndBeat;
    int beatsPerBar = 4;
    int beatUnit = 4;

    static HostReport read (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info) noexcept;
};
