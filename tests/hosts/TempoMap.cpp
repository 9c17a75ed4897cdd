/*
 * Converts between sample positions and musical time for a song whose tempo is constant between
 * changes. The constructor validates the sections and precomputes, for each one, its first sample
 * and its beat count from bar 1 in its own meter, each derived from the section before. Lookups
 * binary-search the sections by sample or by quarter and interpolate linearly inside one. Bar,
 * beat and tick values count through a section's starting beat, so after a meter change the bars
 * continue from the bar line where it happened.
 */
#include "tests/hosts/TempoMap.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// Beat type 8 gives 0.5 quarters per beat, 4 gives 1.
double quartersPerBeat (const Meter& meter)
{
    return 4.0 / meter.beatType;
}

// A bar line reached through sections of floating-point tempi lies within this
// many beats of a whole bar.
constexpr double barLineTolerance = 1e-9;
} // namespace

TempoMap::TempoMap (double sampleRate, std::vector<TempoSection> given, double ticks)
    : rate (sampleRate), ticksPerBeat (ticks)
{
    if (!(rate > 0.0) || !(ticksPerBeat >= 1.0) || given.empty() || given.front().startQuarter != 0.0)
        throw std::invalid_argument (
            "a tempo map needs a sample rate, ticks and a first section at quarter 0");

    for (const auto& section : given)
    {
        if (!(section.beatsPerMinute > 0.0) || section.meter.beatsPerBar <= 0 || section.meter.beatType <= 0)
            throw std::invalid_argument ("a tempo and a meter must be positive");

        // The tempo counts beats of the beat type: 120 beats a minute in 6/8 at 48000 Hz gives 60
        // * 48000 / 60 = 48000 samples per quarter.
        const auto samplesPerQuarter =
            60.0 * rate / (section.beatsPerMinute * quartersPerBeat (section.meter));
        if (sections.empty())
        {
            sections.push_back ({section, 0.0, 0.0, samplesPerQuarter});
            continue;
        }

        const auto& before = sections.back();
        if (!(section.startQuarter > before.given.startQuarter))
            throw std::invalid_argument ("tempo sections must rise");

        const auto quarters = section.startQuarter - before.given.startQuarter;
        // Each start sample chains from the previous section's start at that section's tempo.
        const auto startSample = before.startSample + quarters * before.samplesPerQuarter;
        auto startBeat = before.startBeat + quarters / quartersPerBeat (before.given.meter);
        if (section.meter != before.given.meter)
        {
            // The new meter counts its bars on from the bar line where it begins.
            const auto bars = startBeat / before.given.meter.beatsPerBar;
            if (std::abs (bars - std::round (bars)) > barLineTolerance)
                throw std::invalid_argument ("a meter changes only on a bar line");
            startBeat = std::round (bars) * section.meter.beatsPerBar;
        }
        sections.push_back ({section, startSample, startBeat, samplesPerQuarter});
    }
}

const TempoMap::Section& TempoMap::sectionAtSample (double sample) const
{
    // Searching from the second section sends any sample before its start, negative ones included,
    // to the first section; a sample exactly at a section's start selects that section.
    const auto after =
        std::upper_bound (sections.begin() + 1, sections.end(), sample,
                          [] (double s, const Section& section) { return s < section.startSample; });
    return *(after - 1);
}

const TempoMap::Section& TempoMap::sectionAtQuarter (double quarter) const
{
    const auto after =
        std::upper_bound (sections.begin() + 1, sections.end(), quarter,
                          [] (double q, const Section& section) { return q < section.given.startQuarter; });
    return *(after - 1);
}

double TempoMap::quarterAt (double sample) const
{
    const auto& section = sectionAtSample (sample);
    return section.given.startQuarter + (sample - section.startSample) / section.samplesPerQuarter;
}

double TempoMap::sampleAt (double quarter) const
{
    const auto& section = sectionAtQuarter (quarter);
    return section.startSample + (quarter - section.given.startQuarter) * section.samplesPerQuarter;
}

double TempoMap::beatAt (const Section& section, double sample) const
{
    return section.startBeat +
           (sample - section.startSample) / section.samplesPerQuarter / quartersPerBeat (section.given.meter);
}

BarBeatTick TempoMap::barBeatTickAt (double sample) const
{
    const auto& section = sectionAtSample (sample);
    const auto& meter = section.given.meter;
    const auto beat = beatAt (section, sample);
    // At 48000 Hz, 120 beats a minute in 4/4 and 1920 ticks, sample 60000 is beat 2.5: bar 1, beat
    // 3, tick 960.
    const auto bar = std::floor (beat / meter.beatsPerBar);
    const auto beatInBar = beat - bar * meter.beatsPerBar;
    const auto wholeBeat = std::floor (beatInBar);
    // Like any timebase master, the tick is truncated, never rounded up into the next beat.
    const auto tick = std::min (std::floor ((beatInBar - wholeBeat) * ticksPerBeat), ticksPerBeat - 1.0);
    return {static_cast<int32_t> (bar) + 1, static_cast<int32_t> (wholeBeat) + 1,
            static_cast<int32_t> (tick),    ticksPerBeat,
            section.given.beatsPerMinute,   meter};
}

// Differs from quarterAt after a meter change: at the 3/4 section above, quarterAt gives 8 but
// this gives 6.
double TempoMap::quartersInMeterAt (double sample) const
{
    const auto& section = sectionAtSample (sample);
    return beatAt (section, sample) * quartersPerBeat (section.given.meter);
}

// A tick lasts a beat's samples over ticksPerBeat, so the slowest section wins: 24000 samples a
// beat over 1920 ticks is 12.5 samples.
double TempoMap::longestTickSamples() const
{
    double longest = 0.0;
    for (const auto& section : sections)
        longest = std::max (longest,
                            section.samplesPerQuarter * quartersPerBeat (section.given.meter) / ticksPerBeat);
    return longest;
}

std::vector<double> TempoMap::changeSamples() const
{
    std::vector<double> samples;
    // Starts from the second section, since the first begins at sample 0 and is no change.
    for (auto section = sections.begin() + 1; section != sections.end(); ++section)
        samples.push_back (section->startSample);
    return samples;
}
