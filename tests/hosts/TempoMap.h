#pragma once

#include <cstdint>
#include <vector>

/** Beats per bar, and the note value of a beat: 4 a quarter, 8 an eighth. */
struct Meter
{
    int beatsPerBar = 4;
    int beatType = 4;

    bool operator== (const Meter&) const = default;
};

/** From startQuarter on (quarter notes counted from the song's start through
    every meter), the tempo in beats of the meter's beat type a minute, as JACK
    and LV2 count it, and the meter. */
struct TempoSection
{
    double startQuarter;
    double beatsPerMinute;
    Meter meter;
};

/** The position a JACK timebase master writes: bar and beat counted from 1. */
struct BarBeatTick
{
    int32_t bar;
    int32_t beat;
    int32_t tick;
    double ticksPerBeat;
    double beatsPerMinute;
    Meter meter;

    bool operator== (const BarBeatTick&) const = default;
};

/** A song's tempo and meter in samples: constant tempo between the changes, a
    meter change only on a bar line of the meter before it. It writes the
    positions a timebase master gives JACK and tells where a quarter note falls,
    so the master and the judge of a take share one map. */
class TempoMap
{
public:
    /** Ticks this fine make the written position exact to a small fraction of
        a sample, so that a plugin taking it as given can be held to a few samples. */
    static constexpr double fineTicksPerBeat = 1920000.0;
    /** What most timebase masters write: a tick is then several samples long. */
    static constexpr double commonTicksPerBeat = 1920.0;

    /** Sections rising from quarter 0. Throws std::invalid_argument for an
        empty list, a first section elsewhere, sections out of order, a tempo,
        meter or tick count that is not positive, or a meter change off a bar line. */
    TempoMap (double sampleRate, std::vector<TempoSection> sections, double ticksPerBeat = fineTicksPerBeat);

    double sampleRate() const { return rate; }

    /** Quarters from the song's start at a sample; before sample 0 the first
        section's tempo holds. */
    double quarterAt (double sample) const;

    /** The sample where the song reaches a quarter (the inverse of quarterAt). */
    double sampleAt (double quarter) const;

    BarBeatTick barBeatTickAt (double sample) const;

    /** Quarters from the song's start as if the meter at the sample had held
        from bar 1: what bar and beat alone say. */
    double quartersInMeterAt (double sample) const;

    /** The samples of the longest tick the map writes: how far behind the
        written position the song may be. */
    double longestTickSamples() const;

    /** The samples where the tempo or the meter changes. */
    std::vector<double> changeSamples() const;

private:
    struct Section
    {
        TempoSection given;
        double startSample;
        double startBeat; // beats of this section's meter from bar 1 to its start
        double samplesPerQuarter;
    };

    const Section& sectionAtSample (double sample) const;
    const Section& sectionAtQuarter (double quarter) const;
    double beatAt (const Section& section, double sample) const;

    double rate;
    double ticksPerBeat;
    std::vector<Section> sections;
};
