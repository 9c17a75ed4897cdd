/*
 * Reads a host's bar-and-beat report as a quarter-note position from the song's start.
 * forEachReading lists every place the report can stand for under either convention. offsetFor
 * adds the shift from a meter change the run rolled through. read picks one candidate, and take
 * stores its offset, bar and meter for the next read. startRun clears the counting flag and
 * offset, so the next read starts fresh.
 */
#include "engine/HostBarCount.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A beat within the bar comes in single precision.
constexpr double beatPrecision = 1.0e-5;

double quartersPerBeat (int beatUnit) noexcept
{
    return 4.0 / beatUnit;
}

double quartersPerBar (int beatsPerBar, int beatUnit) noexcept
{
    return beatsPerBar * quartersPerBeat (beatUnit);
}
} // namespace

template <typename Visit>
void HostBarCount::forEachReading (const HostReport::BarAndBeat& report, Visit&& visit) noexcept
{
    const auto beat = quartersPerBeat (report.beatUnit);
    // In 6/8 with beatInBar 2.3, this reads 2.3 * 0.5 = 1.15 quarters.
    visit (Candidate{report.barStartPpq + report.beatInBar * beat, Convention::beatUnitFraction});

    // A quarter-note fraction differs only where the beat is not a quarter note;
    // it stays below one beat of the meter, which in 2/2 leaves two beats to
    // choose from.
    if (report.beatUnit == 4)
        return;
    // Only beats up to the one holding beatInBar can start the fraction: in 6/8 with 2.3, lastBeat
    // is 2, and only whole 2 leaves a fraction (0.3) below 0.5, giving 1.3 quarters.
    const auto lastBeat =
        std::min<double> (report.beatsPerBar - 1, std::floor (report.beatInBar + beatPrecision));
    // In 2/2 with 1.5, whole 0 gives 1.5 and whole 1 gives 2.5, both within a half note; the later
    // place is visited last.
    for (int whole = 0; whole <= static_cast<int> (lastBeat); ++whole)
        if (const auto fraction = report.beatInBar - whole;
            fraction > -beatPrecision && fraction < beat + beatPrecision)
            visit (Candidate{report.barStartPpq + whole * beat + std::max (0.0, fraction),
                             Convention::quarterFraction});
}

double HostBarCount::offsetFor (const HostReport::BarAndBeat& report, double withinBar,
                                double expected) const noexcept
{
    // The old bar length minus the new one: 4/4 to 3/4 gives 1 quarter.
    const auto change =
        quartersPerBar (beatsPerBar, beatUnit) - quartersPerBar (report.beatsPerBar, report.beatUnit);
    if ((report.beatsPerBar == beatsPerBar && report.beatUnit == beatUnit) || change == 0.0)
        return offset;

    // The meter changed at a bar line since the last report: every bar before it
    // was as long as the old meter's.
    const auto firstBar = std::min (lastBar + 1, report.bar);
    // The host's bar start counts every bar at the new length, so the true position is withinBar +
    // offset + changedAt * change; solving for changedAt and rounding picks the bar line. Example:
    // bar 9 of 3/4 reported at 27 while 35 was expected gives changedAt 8 and offset 8.
    const auto changedAt =
        std::clamp<double> (std::round ((expected - withinBar - offset) / change),
                            static_cast<double> (firstBar), static_cast<double> (report.bar));
    return offset + changedAt * change;
}

HostBarCount::Reading HostBarCount::read (const HostReport::BarAndBeat& report,
                                          std::optional<double> expected) const noexcept
{
    if (!expected.has_value() || !counting)
    {
        // A new run: the host's convention, else LV2's. Of two places in the bar,
        // the later beat.
        Reading reading;
        bool found = false;
        forEachReading (report,
                        [&] (const Candidate& candidate)
                        {
                            // The last candidate of the host's convention wins; until one is seen,
                            // the latest candidate of any convention stands, so the later place in
                            // the bar is taken.
                            if (candidate.convention == hostConvention || !found)
                            {
                                found = found || candidate.convention == hostConvention;
                                reading.ppq = candidate.ppq;
                            }
                        });
        return reading;
    }

    constexpr auto none = std::numeric_limits<double>::max();
    Reading best;
    double bestDistance = none;
    double otherConventionDistance = none;
    std::optional<Convention> bestConvention;
    // The nearest distance for each convention, indexed by the enum's value, for the learning test
    // below.
    double bestOf[2] = {none, none};
    forEachReading (report,
                    [&] (const Candidate& candidate)
                    {
                        const auto candidateOffset = offsetFor (report, candidate.ppq, *expected);
                        const auto ppq = candidate.ppq + candidateOffset;
                        const auto distance = std::abs (ppq - *expected);
                        auto& ofConvention = bestOf[static_cast<int> (candidate.convention)];
                        ofConvention = std::min (ofConvention, distance);
                        if (distance < bestDistance)
                        {
                            bestDistance = distance;
                            best.ppq = ppq;
                            best.offset = candidateOffset;
                            bestConvention = candidate.convention;
                        }
                    });

    // A choice teaches the convention only where the other one lies well away.
    otherConventionDistance = bestOf[bestConvention == Convention::beatUnitFraction ? 1 : 0];
    // With the best candidate 0.001 away, the other convention must lie beyond 0.0129 to teach;
    // with a quarter-note beat it has no candidate, stays at none, and nothing is learnt.
    if (otherConventionDistance != none && otherConventionDistance > 8.0 * bestDistance + 1.0 / 256.0)
        best.learnt = bestConvention;
    return best;
}

void HostBarCount::take (const HostReport::BarAndBeat& report, const Reading& reading) noexcept
{
    // read uses offset, lastBar and the meter only while counting is set.
    counting = true;
    offset = reading.offset;
    lastBar = report.bar;
    beatsPerBar = report.beatsPerBar;
    beatUnit = report.beatUnit;
    if (reading.learnt.has_value())
        learn (*reading.learnt);
}

void HostBarCount::startRun() noexcept
{
    counting = false;
    offset = 0.0;
}

std::optional<double> HostBarCount::readAs (const HostReport::BarAndBeat& report, Convention convention,
                                            std::optional<double> expected) const noexcept
{
    std::optional<double> best;
    forEachReading (report,
                    [&] (const Candidate& candidate)
                    {
                        if (candidate.convention != convention)
                            return;
                        const auto ppq = candidate.ppq + (expected.has_value() ? offset : 0.0);
                        // Without an expected position each candidate replaces the last, leaving
                        // the later place in the bar; with one, the stored offset is added as it
                        // is, with no meter-change correction.
                        if (!best || !expected || std::abs (ppq - *expected) < std::abs (*best - *expected))
                            best = ppq;
                    });
    return best;
}
