#include "engine/HostPositionTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
// Differences up to this are double-precision noise of an exact host.
constexpr double exactError = 1.0e-9;

// LV2 hosts give the beat within the bar in single precision, a few
// ten-thousandths of a grid step off it in a long bar.
constexpr double gridPrecision = 2.0e-3;

/** Whether a position lies on a grid. An exact host's position almost never
    does, so only such a position may be taken for a rounded one. */
bool isOnGrid (double ppq, double gridStep) noexcept
{
    const auto steps = ppq / gridStep;
    return std::abs (steps - std::round (steps)) <= gridPrecision;
}

/** The steepest unreported ramp, in quarter notes per sample per sample. */
double steepestAcceleration (double sampleRate) noexcept
{
    return HostPositionTracker::steepestRamp / 60.0 / (sampleRate * sampleRate);
}

double measuringWindow (double sampleRate) noexcept
{
    return HostPositionTracker::measuringWindowSeconds * sampleRate;
}
} // namespace

double HostPositionTracker::AnchoredMotion::ppqAt (int64_t sample) const noexcept
{
    const auto since = static_cast<double> (sample - anchor);
    return from.ppq + from.rate * since + 0.5 * from.acceleration * since * since;
}

double HostPositionTracker::AnchoredMotion::rateAt (int64_t sample) const noexcept
{
    return std::max (0.0, from.rate + from.acceleration * static_cast<double> (sample - anchor));
}

void HostPositionTracker::AnchoredMotion::restartAt (int64_t sample, double ppq, double rate,
                                                     double acceleration) noexcept
{
    anchor = sample;
    from = {ppq, std::max (0.0, rate), acceleration};
}

BlockPosition HostPositionTracker::update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                           double sampleRate, int numSamples) noexcept
{
    if (!(sampleRate > 0.0 && sampleRate <= maxSampleRate))
        return stop();

    // LV2 hosts send a position only when something changes; between events the
    // play head is empty, and the run goes on as the last report had it.
    const auto report = HostReport::read (info);
    if (!report.given)
    {
        if (!running)
            return stop();
        // Silence right after a block that ran along a ramp the host reported
        // says it reports only its changes: it had already taken the tempo it
        // reported, and that block ran at it.
        if (rampOvershoot != 0.0)
            motion.restartAt (runSample, motion.ppqAt (runSample) - rampOvershoot, segmentRate, 0.0);
        rampOvershoot = 0.0;
        return advance (sampleRate, numSamples, true);
    }
    rampOvershoot = 0.0;

    if (!report.playing || report.bpm <= 0.0)
        return stop();

    if (report.ppq.has_value())
    {
        lastSampleOnlyReportAtZero = false;
        return followPosition (report, sampleRate, numSamples);
    }

    reportedBpm = report.bpm;
    const auto rate = reportedRate (reportedBpm, sampleRate);
    if (report.sample.has_value())
        return followSamples (*report.sample, rate, report.bpm, numSamples, sampleRate);

    lastSampleOnlyReportAtZero = false;
    return running ? advance (sampleRate, numSamples, true) : stop();
}

double HostPositionTracker::reportedRate (double bpm, double sampleRate) const noexcept
{
    return bpm * tempoScale / (sampleRate * 60.0);
}

double HostPositionTracker::reportedBpmOf (const HostReport& report,
                                           HostBarCount::Convention convention) const noexcept
{
    return report.barAndBeat.has_value()
               ? report.bpm * HostBarCount::tempoFactor (convention, report.barAndBeat->beatUnit)
               : report.bpm;
}

BlockPosition HostPositionTracker::followPosition (const HostReport& report, double sampleRate,
                                                   int numSamples) noexcept
{
    reportedBpm = reportedBpmOf (report, barCount.convention());
    const auto rate = reportedRate (reportedBpm, sampleRate);

    // JUCE's VST3 wrapper reads a sample position before the timeline's start as
    // 0, so a report at 0 behind zero says nothing of the sample count: its
    // position alone says whether the run goes on. So does one that a rounding
    // host puts at zero while the count-in before it was held.
    const auto held = report.sample == 0 &&
                      (*report.ppq < 0.0 || (lastReportHeld && *report.ppq <= errorOf (report, *report.ppq)));
    lastReportHeld = held;
    const auto hostSample = held ? std::nullopt : report.sample;

    // The run goes on while the host's sample count does (or, where it says
    // nothing of it, while its positions do).
    const auto runsOn =
        running && (!hostSample.has_value() || !expectedSample.has_value() || *hostSample == *expectedSample);
    if (runsOn)
    {
        const auto reading = readPosition (report, motion.ppqAt (runSample));
        if (accept (reading.ppq, errorOf (report, reading.ppq), rate, sampleRate))
        {
            if (report.barAndBeat.has_value())
            {
                const auto meterChanged = report.barAndBeat->beatUnit != barCount.meterBeatUnit() ||
                                          report.barAndBeat->beatsPerBar != barCount.meterBeatsPerBar();
                barCount.take (*report.barAndBeat, reading);
                if (meterChanged)
                    rememberTheOtherWay (report, reading.ppq, sampleRate);
            }
            expectedSample = hostSample.has_value() ? hostSample : expectedSample;
            return advance (sampleRate, numSamples, true);
        }
        if (countsTheOtherWay (report, sampleRate))
        {
            // Read the wrong way, the run went too slowly or too fast: ahead, the
            // clock catches up; behind, waiting would fall silent, so the steps
            // start again where the run really is.
            expectedSample = hostSample.has_value() ? hostSample : expectedSample;
            return advance (sampleRate, numSamples, motion.ppqAt (runSample) >= clockPpq);
        }
    }

    barCount.startRun();
    const auto reading = readPosition (report, std::nullopt);
    if (report.barAndBeat.has_value())
        barCount.take (*report.barAndBeat, reading);
    startRun (reading.ppq, errorOf (report, reading.ppq), rate, hostSample);
    rememberTheOtherWay (report, std::nullopt, sampleRate);
    return advance (sampleRate, numSamples, false);
}

void HostPositionTracker::rememberTheOtherWay (const HostReport& report, std::optional<double> expected,
                                               double sampleRate) noexcept
{
    // Where the beat is not a quarter note, a host's bar and beat (and tempo) may
    // be counted as LV2 counts them or as Ardour does, and within a beat either
    // reading moves smoothly. Until the host has shown its way, the run's start
    // (or the report where a new meter began) read the other way is kept, so
    // that a report that only the other way explains can say how it counts.
    otherWay.reset();
    if (!report.barAndBeat.has_value() || report.barAndBeat->beatUnit == 4 || barCount.conventionLearnt())
        return;
    const auto other = HostBarCount::other (barCount.convention());
    if (const auto start = barCount.readAs (*report.barAndBeat, other, expected))
        otherWay = OtherWay{*start, reportedRate (reportedBpmOf (report, other), sampleRate),
                            static_cast<double> (runSample)};
}

bool HostPositionTracker::countsTheOtherWay (const HostReport& report, double sampleRate) noexcept
{
    if (!otherWay.has_value() || !report.barAndBeat.has_value())
        return false;

    const auto other = HostBarCount::other (barCount.convention());
    const auto expected =
        otherWay->startPpq + otherWay->rate * (static_cast<double> (runSample) - otherWay->atSample);
    const auto reading = barCount.readAs (*report.barAndBeat, other, expected);
    if (!reading ||
        std::abs (*reading - expected) > errorOf (report, *reading) + continuitySamples * otherWay->rate)
        return false;

    // The whole run so far bears the other reading out: the host counts that
    // way, and the run goes on from where it really is.
    barCount.learn (other);
    barCount.take (*report.barAndBeat, barCount.read (*report.barAndBeat, *reading));
    reportedBpm = reportedBpmOf (report, other);
    const auto rate = reportedRate (reportedBpm, sampleRate);
    const auto error = errorOf (report, *reading);
    motion.restartAt (runSample, *reading, rate, 0.0);
    lowOffset = -error;
    highOffset = error;
    beginSegment (rate, error);
    addToFit (*reading, sampleRate);
    rememberReport (rate);
    otherWay.reset();
    return true;
}

HostBarCount::Reading HostPositionTracker::readPosition (const HostReport& report,
                                                         std::optional<double> expected) const noexcept
{
    if (report.barAndBeat.has_value())
        return barCount.read (*report.barAndBeat, expected);
    return {*report.ppq, 0.0, std::nullopt};
}

double HostPositionTracker::errorOf (const HostReport& report, double ppq) noexcept
{
    // Hosts round to 1/1920 of a quarter note, or of the meter's beat when they
    // count in bar and beat: a position on the finer of the two grids is taken for
    // rounded, and off the truth by at most half the coarser one's step. One
    // report off the grid shows an exact host, whose reports may still land on it.
    const auto quarterGrid = 1.0 / roundingGrid;
    const auto beatGrid = 4.0 / (roundingGrid * report.beatUnit);
    exactRun = exactRun || !isOnGrid (ppq, std::min (quarterGrid, beatGrid));
    return exactRun ? exactError : std::max (quarterGrid, beatGrid) / 2.0;
}

bool HostPositionTracker::accept (double ppq, double error, double rate, double sampleRate) noexcept
{
    // The host may have taken a new tempo anywhere in the last block: its
    // position then lies between where the run puts it and where the new tempo
    // over the whole block would. A ramp may have begun unreported, in the last
    // block, or, with a host that reports also when nothing changed (so that its
    // silence says nothing), any time since its last report; and the clock
    // allows a few samples besides.
    const auto lastBlock = static_cast<double> (lastBlockSamples);
    const auto newTempo = rate != segmentRate;
    const auto here = motion.ppqAt (runSample);
    const auto change = newTempo ? (rate - motion.rateAt (runSample)) * lastBlock : 0.0;
    const auto unreported = reportsUnchanged ? std::min (static_cast<double> (runSample) - lastConfirmedAt,
                                                         2.0 * measuringWindow (sampleRate))
                                             : lastBlock;
    const auto slack = error + std::max (continuitySamples * rate,
                                         0.5 * steepestAcceleration (sampleRate) * unreported * unreported);
    const auto low = here + lowOffset + std::min (0.0, change) - slack;
    const auto high = here + highOffset + std::max (0.0, change) + slack;
    const auto onTheLine = ppq >= low && ppq <= high;
    // A rounded report just beyond that, by less than its own rounding, says the
    // tempo followed is a little off: the positions lead from now on.
    const auto drifted = !exactRun && ppq >= low - error && ppq <= high + error;
    if (!onTheLine && (newTempo || !(drifted || movesWithTheReports (ppq, error, rate, sampleRate))))
        return false;

    // A report of nothing new shows a host that reports also when nothing
    // changed.
    reportsUnchanged = reportsUnchanged || (onTheLine && !newTempo);
    if (newTempo)
        beginSegment (rate, error);
    segmentError = exactRun ? exactError : std::max (segmentError, error);
    addToFit (ppq, sampleRate);
    measured = measured || !onTheLine || positionsContradict (rate);

    if (measured)
    {
        followTheFit (ppq, error, sampleRate);
    }
    else
    {
        narrowTo (ppq, error, change);
        if (const auto ramp = reportedRamp (rate);
            rate != motion.from.rate || ramp != motion.from.acceleration)
            motion.restartAt (runSample, motion.ppqAt (runSample), rate, ramp);
    }
    rememberReport (rate);
    return true;
}

bool HostPositionTracker::movesWithTheReports (double ppq, double error, double rate,
                                               double sampleRate) const noexcept
{
    const auto at = static_cast<double> (runSample);
    const auto gap = at - fit.newestSample();
    if (fit.size() == 0 || !(gap > 0.0))
        return false;

    // Until a report bears out the run's tempo it is unproven (a start inside a
    // ramp whose starting tempo the host reports): a report soon after the
    // run's start that moves on at any plausible pace goes on with the run.
    // Later on, only a tempo the positions already showed to be stale lets them
    // lead.
    if (!tempoBorneOut)
    {
        const auto sinceStart = static_cast<double> (runSample);
        if (!(sinceStart > 0.0) || sinceStart > measuringWindow (sampleRate))
            return false;
        const auto pace = (ppq - firstReportPpq) / sinceStart;
        return pace >= rate / 4.0 && pace <= rate * 4.0;
    }
    if (fit.size() < 2)
        return false;

    if (!measured)
        return false;

    // The reports since the host last changed its tempo draw a motion; carried
    // beyond the stretch they span, their rounding grows with the distance.
    const auto fitted = fit.motionAt (at, fitPoints());
    if (!fitted.has_value() || !(fitted->rate > 0.0))
        return false;
    // The fit knows the rate at its newest report only as well as the newest
    // reports pin it down: over that reach and the gap since, the tempo may have
    // begun to change as fast as the steepest ramp.
    const auto stretch = gap / std::max (1.0, fit.span());
    const auto unmodelled = std::min (gap + fit.newestSpacing(), measuringWindow (sampleRate));
    const auto slack = error + segmentError * (1.0 + 2.0 * stretch) +
                       std::max (continuitySamples * fitted->rate,
                                 0.5 * steepestAcceleration (sampleRate) * unmodelled * unmodelled);
    return std::abs (ppq - fitted->ppq) <= slack;
}

bool HostPositionTracker::positionsContradict (double rate) const noexcept
{
    // The steady tempo the reports since the host last changed its tempo show,
    // against the one it reports: a line through reports each off by their error
    // is off by no more than twice that over the stretch they span.
    const auto measuredRate = fit.lineRate();
    const auto span = fit.span();
    return fit.size() >= 3 && measuredRate.has_value() && span > 0.0 &&
           std::abs (*measuredRate - rate) > 4.0 * segmentError / span + exactError * rate;
}

size_t HostPositionTracker::fitPoints() const noexcept
{
    // Exact positions give a ramp's curve through the last three; rounded ones
    // only over a longer stretch, where their rounding evens out.
    return segmentError <= exactError ? 3 : HostMotionFit::capacity;
}

void HostPositionTracker::narrowTo (double ppq, double error, double change) noexcept
{
    // Where the truth may lie: what the run knew, carried along its motion and
    // widened by a tempo change in the last block, and what this report says.
    (change > 0.0 ? highOffset : lowOffset) += change;
    const auto here = motion.ppqAt (runSample);
    const auto reportLow = ppq - error - here;
    const auto reportHigh = ppq + error - here;
    if (const auto low = std::max (lowOffset, reportLow), high = std::min (highOffset, reportHigh);
        low <= high)
    {
        lowOffset = low;
        highOffset = high;
        lastConfirmedAt = static_cast<double> (runSample);
        tempoBorneOut = tempoBorneOut || (low <= 0.0 && high >= 0.0);
    }
    else
    {
        lowOffset = reportLow;
        highOffset = reportHigh;
    }

    // Our position stays where it is until a report rules it out, so a run that
    // started on the grid plays exactly on it; else it moves no further than the
    // report makes it. Where a host that reports only its changes took a new
    // tempo somewhere in the last block nothing says where: the middle of what
    // is left is the best guess. An exact
    // report is taken as it is, so no rounding of ours builds up.
    const auto shift = change != 0.0 && !reportsUnchanged ? (lowOffset + highOffset) / 2.0
                                                          : std::clamp (0.0, lowOffset, highOffset);
    lowOffset -= shift;
    highOffset -= shift;
    if (error <= exactError || shift != 0.0)
        motion.restartAt (runSample, error <= exactError ? ppq : here + shift, motion.rateAt (runSample),
                          motion.from.acceleration);
}

void HostPositionTracker::followTheFit (double ppq, double error, double sampleRate) noexcept
{
    // The reports since the host last changed its tempo, fitted together, say
    // more than the newest alone: where that one allows, the fit's position is
    // taken, and its tempo and change. A few rounded positions can say wild
    // things of the tempo's change: no steeper than the steepest ramp.
    const auto fitted = fit.motionAt (static_cast<double> (runSample), fitPoints());
    if (!fitted.has_value() || !(fitted->rate > 0.0))
    {
        lowOffset = highOffset = 0.0;
        motion.restartAt (runSample, ppq, motion.rateAt (runSample), 0.0);
        return;
    }

    const auto position = std::clamp (fitted->ppq, ppq - error, ppq + error);
    if (position == fitted->ppq)
        lastConfirmedAt = static_cast<double> (runSample);
    lowOffset = ppq - error - position;
    highOffset = ppq + error - position;
    const auto steepest = steepestAcceleration (sampleRate);
    motion.restartAt (runSample, position, fitted->rate,
                      std::clamp (fitted->acceleration, -steepest, steepest));
    learnTempoScale (fitted->rate, segmentRate);
}

void HostPositionTracker::beginSegment (double rate, double error) noexcept
{
    segmentRate = rate;
    segmentError = error;
    measured = false;
    fit.reset();
}

void HostPositionTracker::addToFit (double ppq, double sampleRate) noexcept
{
    fit.add (static_cast<double> (runSample), ppq,
             measuringWindow (sampleRate) / static_cast<double> (HostMotionFit::capacity));
}

double HostPositionTracker::reportedRamp (double rate) const noexcept
{
    // A tempo that changed alike over the last two blocks is a ramp: the block
    // after the report runs along it, and no further.
    const auto change = rateChangeSinceLastReport (rate);
    const auto ramping = change * lastRateChange > 0.0 &&
                         std::abs (change) <= 2.0 * std::abs (lastRateChange) &&
                         std::abs (lastRateChange) <= 2.0 * std::abs (change);
    return ramping ? change : 0.0;
}

double HostPositionTracker::rateChangeSinceLastReport (double rate) const noexcept
{
    const auto since = static_cast<double> (runSample) - lastReportAt;
    const auto everyBlock = since > 0.0 && since == static_cast<double> (lastBlockSamples);
    return everyBlock ? (rate - lastReportedRate) / since : 0.0;
}

void HostPositionTracker::rememberReport (double rate) noexcept
{
    lastRateChange = rateChangeSinceLastReport (rate);
    lastReportAt = static_cast<double> (runSample);
    lastReportedRate = rate;
}

void HostPositionTracker::learnTempoScale (double measuredRate, double rate) noexcept
{
    // At a steady tempo over a long enough stretch, positions that run a whole
    // power of two faster or slower than the reported tempo say the host counts
    // its tempo in another note value than the beat it reports.
    if (!(rate > 0.0) || fit.size() < 4 ||
        std::abs (motion.from.acceleration) * fit.span() > 0.002 * measuredRate)
        return;
    const auto octaves = std::log2 (measuredRate / rate);
    const auto whole = std::round (octaves);
    if (whole != 0.0 && std::abs (whole) <= 3.0 && std::abs (octaves - whole) <= 0.005)
        tempoScale *= std::exp2 (whole);
}

BlockPosition HostPositionTracker::followSamples (int64_t hostSample, double rate, double bpm, int numSamples,
                                                  double sampleRate) noexcept
{
    const auto wasAtZero = lastSampleOnlyReportAtZero;
    lastSampleOnlyReportAtZero = hostSample == 0;

    // Without a quarter-note position only an unbroken run keeps the position
    // right across tempo changes: it advances by each block's own tempo.
    if (running && expectedSample == hostSample)
    {
        motion.restartAt (runSample, motion.ppqAt (runSample), rate, 0.0);
        return advance (sampleRate, numSamples, true);
    }

    // A sample position that stays at 0 is a count-in clamped to 0: somewhere
    // before zero, and no telling where.
    if (hostSample == 0 && wasAtZero)
        return holdAtUnknownPosition (bpm);

    // After a locate, the sample position at the current tempo is the best guess
    // there is.
    const auto derivedPpq = static_cast<double> (hostSample) * rate;
    if (std::abs (derivedPpq) > HostReport::maxPosition)
        return stop();
    barCount.startRun();
    startRun (derivedPpq, exactError, rate, hostSample);
    return advance (sampleRate, numSamples, false);
}

void HostPositionTracker::startRun (double ppq, double error, double rate,
                                    std::optional<int64_t> hostSample) noexcept
{
    running = true;
    runSample = 0;
    lastBlockSamples = 0;
    expectedSample = hostSample;
    motion.restartAt (0, ppq, rate, 0.0);
    lowOffset = -error;
    highOffset = error;
    beginSegment (rate, error);
    fit.add (0.0, ppq);
    firstReportPpq = ppq;
    tempoBorneOut = false;
    lastReportAt = 0.0;
    lastConfirmedAt = 0.0;
    lastReportedRate = rate;
    lastRateChange = 0.0;
}

BlockPosition HostPositionTracker::advance (double sampleRate, int numSamples, bool continuesRun) noexcept
{
    const auto samples = std::max (0, numSamples);
    const auto end = runSample + samples;
    const auto here = motion.ppqAt (runSample);
    const auto blockRate = motion.rateAt (runSample) + 0.5 * motion.from.acceleration * samples;

    // The clock follows the motion by running a block a little faster or slower,
    // so that it sees one unbroken run: no step replayed or skipped for a report's
    // rounding. What no nudge can make up within the block (a correction beyond
    // rounding, a new run) moves the clock at once.
    auto correction = here - clockPpq;
    const auto nudgeRoom = maxNudge * blockRate * samples;
    if (!continuesRun || std::abs (correction) <= exactError || std::abs (correction) > 2.0 * segmentError ||
        !(nudgeRoom > 0.0))
    {
        clockPpq = here;
        correction = 0.0;
    }
    correction = std::clamp (correction, -nudgeRoom, nudgeRoom);
    const auto clockRate = correction == 0.0 ? blockRate : blockRate + correction / samples;
    // At the tempo the host reports, the clock gets that very number.
    const auto steady = !measured && motion.from.acceleration == 0.0 && correction == 0.0;
    const BlockPosition position{true, true, continuesRun, clockPpq,
                                 steady ? reportedBpm * tempoScale : clockRate * sampleRate * 60.0};

    clockPpq += clockRate * samples;
    // A ramp the host reported is carried over the block it was reported for;
    // then the tempo it reported holds.
    if (!measured && motion.from.acceleration != 0.0)
    {
        rampOvershoot = motion.ppqAt (end) - (here + segmentRate * samples);
        motion.restartAt (end, motion.ppqAt (end), segmentRate, 0.0);
    }
    runSample = end;
    lastBlockSamples = samples;
    if (expectedSample.has_value())
        *expectedSample += samples;
    return position;
}

BlockPosition HostPositionTracker::holdAtUnknownPosition (double bpm) noexcept
{
    running = false;
    expectedSample.reset();
    return {true, false, false, 0.0, bpm};
}

BlockPosition HostPositionTracker::stop() noexcept
{
    reset();
    return {};
}

void HostPositionTracker::reset() noexcept
{
    running = false;
    runSample = 0;
    lastBlockSamples = 0;
    expectedSample.reset();
    motion.restartAt (0, 0.0, 0.0, 0.0);
    clockPpq = 0.0;
    lowOffset = highOffset = 0.0;
    beginSegment (0.0, 0.0);
    lastReportAt = lastReportedRate = lastRateChange = 0.0;
    lastSampleOnlyReportAtZero = false;
    lastReportHeld = false;
    exactRun = false;
    otherWay.reset();
    rampOvershoot = 0.0;
    barCount.startRun();
}
