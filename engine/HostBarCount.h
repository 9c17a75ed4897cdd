#pragma once

#include <optional>

#include "engine/HostReport.h"

/** Turns positions given as a bar and a beat within it into the run's count of
    quarter notes from the song's start. Audio thread only.

    Two conventions meet here. LV2 counts the beat within the bar in beats of
    the meter's beat unit. Ardour counts whole beats of the meter plus the
    fraction of the beat in quarter notes: in 6/8 the fraction runs to 0.5 within
    each eighth, in 2/2 to 2 within each half note (so in 2/2 one value can stand
    for two places in the bar). While a run goes on, the reading nearest where the
    run is expected is taken, and a clear choice teaches the host's convention,
    which then reads the start of the next run.

    The bar counts every bar in the meter reported with it, so at a meter change
    the count jumps. Rolled through, the count carries on instead: the change is
    put at the bar line since the last report that keeps the run where it was
    expected, and the difference is added from there on. A start or a locate
    cannot know the meters before it: its count is the bar count in the meter it
    lands in. */
class HostBarCount
{
public:
    enum class Convention
    {
        beatUnitFraction, // LV2's own
        quarterFraction   // Ardour's
    };

    struct Reading
    {
        double ppq = 0.0;
        double offset = 0.0;
        std::optional<Convention> learnt;
    };

    /** Where a report stands: for a run that goes on, the reading nearest the
        expected position; for a new run, by the convention learnt so far. */
    Reading read (const HostReport::BarAndBeat& report, std::optional<double> expected) const noexcept;

    /** Keeps a reading the tracker took: its offset and meter count on. */
    void take (const HostReport::BarAndBeat& report, const Reading& reading) noexcept;

    /** A new run counts bars in its own meter from bar 0; what was learnt of the
        host stays. */
    void startRun() noexcept;

    /** Where a report stands in the given convention: nearest the expected
        position, or, for a new run, at the later of two places in the bar. None
        where the convention cannot read it. */
    std::optional<double> readAs (const HostReport::BarAndBeat& report, Convention convention,
                                  std::optional<double> expected) const noexcept;

    /** The host was found to count in this convention. */
    void learn (Convention convention) noexcept
    {
        hostConvention = convention;
        learnt = true;
    }

    /** Whether the host has shown its convention yet. */
    bool conventionLearnt() const noexcept { return learnt; }

    /** The meter the count goes on in. */
    int meterBeatUnit() const noexcept { return beatUnit; }
    int meterBeatsPerBar() const noexcept { return beatsPerBar; }

    Convention convention() const noexcept { return hostConvention; }

    static Convention other (Convention convention) noexcept
    {
        return convention == Convention::beatUnitFraction ? Convention::quarterFraction
                                                          : Convention::beatUnitFraction;
    }

    /** How much faster than LV2's the tempo runs in a convention: Ardour counts
        its tempo in quarter notes (its own note value), whatever the meter's beat. */
    static double tempoFactor (Convention convention, int beatUnit) noexcept
    {
        return convention == Convention::quarterFraction ? beatUnit / 4.0 : 1.0;
    }

private:
    struct Candidate
    {
        double ppq;
        Convention convention;
    };
    template <typename Visit>
    static void forEachReading (const HostReport::BarAndBeat& report, Visit&& visit) noexcept;
    double offsetFor (const HostReport::BarAndBeat& report, double withinBar, double expected) const noexcept;

    Convention hostConvention = Convention::beatUnitFraction;
    bool learnt = false;
    bool counting = false;
    double offset = 0.0;
    int64_t lastBar = 0;
    int beatsPerBar = 4;
    int beatUnit = 4;
};
