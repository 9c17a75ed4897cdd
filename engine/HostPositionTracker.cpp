#include "engine/HostPositionTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
double quartersPerSample (double bpm, double sampleRate) noexcept
{
    return bpm / (sampleRate * 60.0);
}

/** The stretch of a rounding host's positions its tempo is measured from. */
int64_t meterWindow (double sampleRate) noexcept
{
    return static_cast<int64_t> (HostPositionTracker::meterWindowSeconds * sampleRate);
}

/** Whether a position lies on the grid, in quarter notes, that a rounding host
    reports. An exact host's position almost never does, so only such a position
    may be taken for rounding; anything else is the host's own word. LV2 hosts
    give the beat within the bar in single precision, a few ten-thousandths of a
    grid step off it in a long bar. */
bool isOnGrid (double ppq, double gridStep) noexcept
{
    const auto steps = ppq / gridStep;
    return std::abs (steps - std::round (steps)) <= 2.0e-3;
}

/** Whether a value lies between zero and a limit of either sign, give or take
    an allowance. */
bool withinChange (double value, double change, double allowance) noexcept
{
    return value >= std::min (0.0, change) - allowance && value <= std::max (0.0, change) + allowance;
}
} // namespace

BlockPosition HostPositionTracker::update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                           double sampleRate, int numSamples) noexcept
{
    if (!(sampleRate > 0.0 && std::isfinite (sampleRate)))
        return stop();

    // LV2 hosts send a position only when something changes; between events the
    // play head is empty, so a running transport simply goes on.
    if (!info.hasValue())
        return running ? advance (anchorBpm, sampleRate, numSamples, true) : stop();

    if (!info->getIsPlaying())
        return stop();

    // A tempo or position beyond all reason would take the clock's arithmetic out
    // of range: such a tempo counts as none, such a position as not given.
    const auto bpm = info->getBpm().orFallback (0.0);
    if (!(bpm > 0.0 && bpm <= maxTempo))
        return stop();

    // A sample position so far out that counting blocks on from it could overflow
    // is not one.
    const auto reportedSample = info->getTimeInSamples();
    const auto hostSample = reportedSample.hasValue() && std::abs (*reportedSample) <= maxSamplePosition
                                ? std::optional<int64_t> (*reportedSample)
                                : std::nullopt;
    followTimeSignature (info->getTimeSignature());

    if (const auto hostPpq = info->getPpqPosition(); hostPpq.hasValue() && std::abs (*hostPpq) <= maxPosition)
        return followQuarterNotes (*hostPpq, bpm, hostSample, sampleRate, numSamples);

    if (hostSample.has_value())
        return followSamples (*hostSample, bpm, sampleRate, numSamples);

    lastReportAtZero = ZeroReport::none;
    return running ? advance (bpm, sampleRate, numSamples, true) : stop();
}

BlockPosition HostPositionTracker::followQuarterNotes (double hostPpq, double bpm,
                                                       std::optional<int64_t> hostSample, double sampleRate,
                                                       int numSamples) noexcept
{
    const auto onGrid = isOnGrid (hostPpq, gridStep);
    const auto runsOn = samplesRunOn (hostSample, onGrid);
    if (!runsOn)
        reportBefore = lastReport = std::nullopt;
    // Only a negative position can hide behind a sample position clamped to 0; a
    // report of 0 at quarter note 0 or later is what it says.
    lastReportAtZero = hostSample != 0 ? ZeroReport::none
                       : hostPpq < 0.0 ? ZeroReport::heldCountIn
                                       : ZeroReport::withQuarterNotes;

    if (!runsOn)
    {
        startRun (hostPpq, bpm, hostSample, onGrid ? gridError : 0.0);
        rememberReport (hostPpq, hostSample);
        return advance (bpm, sampleRate, numSamples, false);
    }

    if (exactRun || !onGrid)
        return followExactly (hostPpq, bpm, hostSample, sampleRate, numSamples);

    return followRounded (hostPpq, bpm, hostSample, sampleRate, numSamples);
}

BlockPosition HostPositionTracker::followExactly (double hostPpq, double bpm,
                                                  std::optional<int64_t> hostSample, double sampleRate,
                                                  int numSamples) noexcept
{
    // Hosts that report only when something changes leave blocks between reports.
    const auto span = static_cast<double> (samplesSinceReport);
    const auto reportedRate = quartersPerSample (bpm, sampleRate);

    // The host's position lies off where the last block ended by what its tempo
    // did since its last report: between nothing and the whole change from the
    // tempo we ran at to the one reported now. Beyond that, it moved.
    const auto difference = hostPpq - (predictedPpq (sampleRate) + outputOffset);
    const auto change = span * (reportedRate - quartersPerSample (anchorBpm, sampleRate));
    const auto continues = withinChange (
        difference, change, unreportedChangeAllowance (reportedRate, sampleRate, samplesSinceReport));

    // Since the last report the host's positions advanced at a tempo between the
    // one it reported then and the one it reports now, unless the reported tempo
    // is stale or wrong; then the positions themselves say how fast they go. A
    // tempo the host reports anew is taken at its word.
    const auto reportedBefore = span * quartersPerSample (lastReportedBpm, sampleRate);
    const auto reportedNow = span * reportedRate;
    const auto agrees = bpm != lastReportedBpm || !lastReport.has_value() ||
                        withinChange (hostPpq - lastReport->ppq - reportedBefore,
                                      reportedNow - reportedBefore, tempoAgreementSamples * reportedRate);

    // Positions before a jump say nothing of the tempo after it.
    if (!continues)
        meter.reset();
    meter.add (runSamples, hostPpq, 0);
    const auto reported = reportedBlockTempo (bpm, numSamples);
    const auto tempo = agrees || !continues ? reported : measuredBpm (sampleRate, numSamples, false);

    lastReportedBpm = bpm;
    rememberReport (hostPpq, hostSample);
    expectedSample = hostSample;
    exactRun = true;
    anchorAt (hostPpq, tempo, 0.0);
    outputOffset = 0.0;
    samplesSinceReport = 0;
    return advance (tempo, sampleRate, numSamples, continues);
}

BlockPosition HostPositionTracker::followRounded (double hostPpq, double bpm,
                                                  std::optional<int64_t> hostSample, double sampleRate,
                                                  int numSamples) noexcept
{
    expectedSample = hostSample;

    // A tempo the host reports anew is taken at its word again; only one it
    // keeps reporting can be stale.
    const auto reportedAgain = bpm == lastReportedBpm;
    if (!reportedAgain)
        followingMeasuredTempo = false;
    const auto reported = reportedBlockTempo (bpm, numSamples);
    const auto followingReportedRamp = reported != bpm;
    lastReportedBpm = bpm;

    // Judged before this report joins the others, so that a locate cannot pass
    // for the positions' own motion: the report lies where the positions so far
    // were heading, or no further from where the last block ended than rounding
    // and a tempo change the host did not report can take it.
    const auto standing = predictedPpq (sampleRate) + outputOffset;
    const auto movesAsBefore =
        std::abs (hostPpq - standing) <=
            2.0 * gridError + unreportedChangeAllowance (quartersPerSample (anchorBpm, sampleRate),
                                                         sampleRate, samplesSinceReport) ||
        (hostSample.has_value() && continuesTheLastTwoReports (hostPpq, *hostSample, sampleRate)) ||
        followsTheMeasuredMotion (hostPpq, sampleRate);
    // Only the positions since the host last changed its tempo say whether that
    // tempo is stale: before it, the host's tempo was another.
    if (!reportedAgain)
        meter.reset();
    meter.add (runSamples, hostPpq, meterWindow (sampleRate) / static_cast<int64_t> (meter.capacity));
    rememberReport (hostPpq, hostSample);

    auto tempo = followingMeasuredTempo ? measuredBpm (sampleRate, numSamples, true) : reported;

    // A report exactly where our own position already stands says the tempo
    // stepped where the block began (a host whose blocks are whole grid steps
    // long, at a bar line): no ramp to allow for. A measured tempo already runs
    // at the middle of the ramp.
    const auto whereWeAre = std::abs (hostPpq - (predictedPpq (sampleRate) + outputOffset)) <= exactTolerance;
    const auto spread = followTempo (tempo, sampleRate, samplesSinceReport);
    samplesSinceReport = 0;
    if (!whereWeAre && !followingMeasuredTempo && !followingReportedRamp)
        estimateOffset += spread / 2.0; // a ramp that runs on evenly puts it halfway

    const auto narrowing = narrowTo (hostPpq, sampleRate);
    if (narrowing == Narrowing::drifted && reportedAgain && !followingMeasuredTempo &&
        !positionsBearOut (bpm, sampleRate))
    {
        // The bounds could not follow the host at the tempo it reports: its
        // positions set the tempo from now on.
        followingMeasuredTempo = true;
        tempo = measuredBpm (sampleRate, numSamples, true);
    }
    if (narrowing != Narrowing::outside)
    {
        // A measured tempo is only as good as the positions it came from: the
        // middle of what they allow is the best guess, not wherever we stood.
        if (followingMeasuredTempo)
            estimateOffset = (lowOffset + highOffset) / 2.0;
        return advance (tempo, sampleRate, numSamples, true);
    }

    if (movesAsBefore)
    {
        // The positions run on smoothly and the tempo we followed does not: the
        // host's tempo is stale or wrong, so its positions set it from now on, and
        // our position goes where this report puts it.
        if (reportedAgain && !followingMeasuredTempo && !positionsBearOut (bpm, sampleRate))
        {
            followingMeasuredTempo = true;
            tempo = measuredBpm (sampleRate, numSamples, true);
        }
        restartBoundsAt (hostPpq, tempo, sampleRate);
        return advance (tempo, sampleRate, numSamples, true);
    }

    startRun (hostPpq, bpm, hostSample, gridError);
    return advance (bpm, sampleRate, numSamples, false);
}

BlockPosition HostPositionTracker::followSamples (int64_t hostSample, double bpm, double sampleRate,
                                                  int numSamples) noexcept
{
    const auto wasAtZero = lastReportAtZero == ZeroReport::withoutQuarterNotes;
    lastReportAtZero = hostSample == 0 ? ZeroReport::withoutQuarterNotes : ZeroReport::none;

    // Without a quarter-note position only an unbroken run keeps the position
    // right across tempo changes: it advances by each block's own tempo.
    if (running && expectedSample == hostSample)
        return advance (bpm, sampleRate, numSamples, true);

    // A sample position that stays at 0 is a count-in clamped to 0: somewhere
    // before zero, and no telling where.
    if (hostSample == 0 && wasAtZero)
        return holdAtUnknownPosition (bpm);

    // After a locate, the sample position at the current tempo is the best guess
    // there is.
    const auto derivedPpq = static_cast<double> (hostSample) * quartersPerSample (bpm, sampleRate);
    if (std::abs (derivedPpq) > maxPosition)
        return stop();
    // A derived position is no report of the host's.
    reportBefore = lastReport = std::nullopt;
    startRun (derivedPpq, bpm, hostSample, 0.0);
    return advance (bpm, sampleRate, numSamples, false);
}

bool HostPositionTracker::samplesRunOn (std::optional<int64_t> hostSample, bool rounded) const noexcept
{
    if (!running || !hostSample.has_value())
        return false;

    if (hostSample == expectedSample)
        return true;

    // After a block that started at a held 0, the next one starts at 0 while the
    // position is still negative. Once it has passed zero, it starts no later
    // than the last block's length, also after a block that began just before
    // zero and so reported a position rounded to 0 (which only a rounding host
    // does: an exact one would have said how far before zero it was).
    if (*hostSample == 0)
        return lastReportAtZero == ZeroReport::heldCountIn;
    return (lastReportAtZero == ZeroReport::heldCountIn ||
            (rounded && lastReportAtZero == ZeroReport::withQuarterNotes)) &&
           *hostSample > 0 && *hostSample <= lastBlockSamples;
}

HostPositionTracker::Narrowing HostPositionTracker::narrowTo (double hostPpq, double sampleRate) noexcept
{
    const auto predicted = predictedPpq (sampleRate);
    const auto reportLow = hostPpq - gridError - predicted;
    const auto reportHigh = hostPpq + gridError - predicted;

    auto narrowing = Narrowing::within;
    if (const auto low = std::max (lowOffset, reportLow), high = std::min (highOffset, reportHigh);
        low <= high)
    {
        lowOffset = low;
        highOffset = high;
    }
    else if (std::max (reportLow - highOffset, lowOffset - reportHigh) <= gridError)
    {
        // The host's tempo moved in a way the bounds did not allow for; its own
        // report is the best there is.
        lowOffset = reportLow;
        highOffset = reportHigh;
        narrowing = Narrowing::drifted;
    }
    else
    {
        return Narrowing::outside;
    }
    estimateOffset = std::clamp (estimateOffset, lowOffset, highOffset);

    // Where our position is the host's to the last bits, take the host's value
    // itself, as an exact host's.
    if (std::abs (hostPpq - (predicted + outputOffset)) <= exactTolerance)
        reanchor (hostPpq, sampleRate);

    return narrowing;
}

double HostPositionTracker::followTempo (double bpm, double sampleRate, int64_t samplesToWiden) noexcept
{
    if (bpm == anchorBpm)
        return 0.0;

    // The host reports the tempo at the start of each block, so since its last
    // report the true one went from the old tempo towards the new one: the
    // position lies between what either would give.
    const auto spread = static_cast<double> (samplesToWiden) *
                        (quartersPerSample (bpm, sampleRate) - quartersPerSample (anchorBpm, sampleRate));
    (spread > 0.0 ? highOffset : lowOffset) += spread;

    anchorPpq = predictedPpq (sampleRate);
    anchorBpm = bpm;
    samplesSinceAnchor = 0;
    return spread;
}

double HostPositionTracker::reportedBlockTempo (double bpm, int numSamples) noexcept
{
    // A tempo that changed alike over the last two blocks is a ramp: the block
    // runs at the tempo the ramp reaches halfway through it, so its notes fall
    // where the ramp puts them rather than where its starting tempo would.
    // Only reports block after block show a ramp; a host that reports only its
    // changes shows steps.
    const auto everyBlock = samplesSinceReport == lastBlockSamples && lastBlockSamples > 0;
    const auto change = everyBlock ? (bpm - lastReportedBpm) / static_cast<double> (lastBlockSamples) : 0.0;
    const auto ramping = change * lastReportedChange > 0.0 &&
                         std::abs (change) <= 2.0 * std::abs (lastReportedChange) &&
                         std::abs (lastReportedChange) <= 2.0 * std::abs (change);
    lastReportedChange = change;
    const auto tempo = ramping ? bpm + change * static_cast<double> (numSamples) / 2.0 : bpm;
    return tempo > 0.0 && tempo <= maxTempo ? tempo : bpm;
}

double HostPositionTracker::measuredBpm (double sampleRate, int numSamples, bool rounded) const noexcept
{
    // Exact positions give the trend from the last three (a ramp's curve); rounded
    // ones only over a longer stretch, where their rounding evens out.
    const auto middleOfBlock = static_cast<double> (runSamples) + static_cast<double> (numSamples) / 2.0;
    const auto rate = rounded
                          ? meter.rateAt (middleOfBlock, meterWindow (sampleRate), HostTempoMeter::capacity)
                          : meter.rateAt (middleOfBlock, std::numeric_limits<int64_t>::max(), 3);
    if (!rate.has_value())
        return lastReportedBpm;

    // No faster a change than the steepest ramp taken for one, from the tempo the
    // last block ran at: a few rounded positions can say wild things.
    const auto bpm = *rate * sampleRate * 60.0;
    if (!(bpm > 0.0 && bpm <= maxTempo))
        return lastReportedBpm;
    if (anchorBpm <= 0.0)
        return bpm;
    const auto seconds = static_cast<double> (samplesSinceReport + numSamples) / sampleRate;
    const auto furthest = 2.0 * steepestUnreportedRamp * seconds;
    return std::clamp (bpm, std::max (anchorBpm - furthest, anchorBpm / 2.0), anchorBpm + furthest);
}

bool HostPositionTracker::positionsBearOut (double bpm, double sampleRate) const noexcept
{
    // Rounded positions at a tempo all lie within one grid step of its line.
    return meter.agreesWith (quartersPerSample (bpm, sampleRate), 2.0 * gridError + exactTolerance);
}

bool HostPositionTracker::followsTheMeasuredMotion (double hostPpq, double sampleRate) const noexcept
{
    // A few positions over at least two blocks make a motion to judge against.
    const auto window = meterWindow (sampleRate);
    if (meter.size() < 4)
        return false;

    const auto predicted =
        meter.positionAt (static_cast<double> (runSamples), window, HostTempoMeter::capacity);
    return predicted.has_value() && std::abs (hostPpq - *predicted) <= 3.0 * gridError;
}

void HostPositionTracker::followTimeSignature (
    const juce::Optional<juce::AudioPlayHead::TimeSignature>& timeSignature) noexcept
{
    // A host that gives the position as bar and beat rounds the beat within the bar
    // to 1/1920 of its own beat unit, others to 1/1920 of a quarter note. A report
    // lies on the finer of the two grids, and is off the truth by at most half the
    // coarser one.
    const auto beatUnit = timeSignature.hasValue() && timeSignature->denominator >= 1 &&
                                  timeSignature->denominator <= maxBeatUnit
                              ? timeSignature->denominator
                              : 4;
    const auto quarterGrid = 1.0 / roundingGrid;
    const auto beatGrid = 4.0 / (roundingGrid * beatUnit);
    gridStep = std::min (quarterGrid, beatGrid);
    gridError = std::max (quarterGrid, beatGrid) / 2.0;
}

bool HostPositionTracker::continuesTheLastTwoReports (double hostPpq, int64_t hostSample,
                                                      double sampleRate) const noexcept
{
    if (!reportBefore.has_value() || !lastReport.has_value() || lastReport->sample <= reportBefore->sample)
        return false;

    // The line through two rounded reports carried on by the ratio of the spans:
    // each report may be half a grid step off, and the line through them more so.
    // Carried far beyond the span it was drawn over, the line would take anything.
    const auto stretch = static_cast<double> (hostSample - lastReport->sample) /
                         static_cast<double> (lastReport->sample - reportBefore->sample);
    if (stretch > 2.0)
        return false;
    const auto predicted = lastReport->ppq + (lastReport->ppq - reportBefore->ppq) * stretch;
    const auto rate = (lastReport->ppq - reportBefore->ppq) /
                      static_cast<double> (lastReport->sample - reportBefore->sample);
    return std::abs (hostPpq - predicted) <=
           (2.0 + 2.0 * stretch) * gridError +
               unreportedChangeAllowance (rate, sampleRate, hostSample - lastReport->sample);
}

void HostPositionTracker::rememberReport (double hostPpq, std::optional<int64_t> hostSample) noexcept
{
    if (!hostSample.has_value())
        return;
    reportBefore = lastReport;
    lastReport = Report{*hostSample, hostPpq};
}

double HostPositionTracker::unreportedChangeAllowance (double quartersPerSample, double sampleRate,
                                                       int64_t samples) const noexcept
{
    // A ramp beginning leaves the position off the starting tempo's by half its
    // rate of change times the time squared; never less than the clock's own
    // allowance for a host that moved.
    const auto seconds = static_cast<double> (samples) / sampleRate;
    const auto rampBeats = 0.5 * steepestUnreportedRamp / 60.0 * seconds * seconds;
    return std::max (continuitySamples * quartersPerSample, rampBeats);
}

void HostPositionTracker::startRun (double ppq, double bpm, std::optional<int64_t> hostSample,
                                    double halfWidth) noexcept
{
    running = true;
    anchorAt (ppq, bpm, halfWidth);
    outputOffset = 0.0;
    // Only a position taken as exact starts a run with no room around it.
    exactRun = halfWidth == 0.0;
    expectedSample = hostSample;
    lastReportedBpm = bpm;
    lastReportedChange = 0.0;

    runSamples = 0;
    samplesSinceReport = 0;
    meter.reset();
    meter.add (0, ppq, 0);
    followingMeasuredTempo = false;
}

void HostPositionTracker::restartBoundsAt (double ppq, double bpm, double sampleRate) noexcept
{
    // Our own position stays where it is; advance moves it onto the new bounds.
    const auto output = predictedPpq (sampleRate) + outputOffset;
    anchorAt (ppq, bpm, gridError);
    outputOffset = output - ppq;
}

void HostPositionTracker::anchorAt (double ppq, double bpm, double halfWidth) noexcept
{
    anchorPpq = ppq;
    anchorBpm = bpm;
    samplesSinceAnchor = 0;
    lowOffset = -halfWidth;
    highOffset = halfWidth;
    estimateOffset = 0.0;
}

void HostPositionTracker::reanchor (double ppq, double sampleRate) noexcept
{
    const auto shift = predictedPpq (sampleRate) - ppq;
    lowOffset += shift;
    highOffset += shift;
    estimateOffset += shift;
    anchorPpq = ppq;
    samplesSinceAnchor = 0;
    outputOffset = 0.0;
}

double HostPositionTracker::predictedPpq (double sampleRate) const noexcept
{
    return anchorPpq + static_cast<double> (samplesSinceAnchor) * quartersPerSample (anchorBpm, sampleRate);
}

BlockPosition HostPositionTracker::advance (double bpm, double sampleRate, int numSamples,
                                            bool continuesRun) noexcept
{
    followTempo (bpm, sampleRate, 0);

    // Our own position moves towards the estimate by running this block a little
    // faster or slower, so the clock sees one unbroken run. A difference that
    // rounding cannot explain and the nudge cannot make up within this block is
    // the host's position having moved: ours goes there at once.
    const auto blockLength =
        static_cast<double> (std::max (0, numSamples)) * quartersPerSample (bpm, sampleRate);
    auto correction = estimateOffset - outputOffset;
    if (std::abs (correction) <= exactTolerance || blockLength <= 0.0)
        correction = 0.0;
    if (std::abs (correction) > gridError)
    {
        outputOffset = estimateOffset;
        correction = 0.0;
    }
    correction = std::clamp (correction, -maxNudge * blockLength, maxNudge * blockLength);

    const BlockPosition position{true, true, continuesRun, predictedPpq (sampleRate) + outputOffset,
                                 correction == 0.0 ? bpm : bpm * (1.0 + correction / blockLength)};

    outputOffset += correction;
    samplesSinceAnchor += numSamples;
    runSamples += numSamples;
    samplesSinceReport += numSamples;
    lastBlockSamples = numSamples;
    if (expectedSample.has_value())
        *expectedSample += numSamples;
    return position;
}

BlockPosition HostPositionTracker::holdAtUnknownPosition (double bpm) noexcept
{
    running = false;
    expectedSample.reset();
    anchorBpm = bpm;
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
    anchorPpq = 0.0;
    anchorBpm = 0.0;
    samplesSinceAnchor = 0;
    lowOffset = 0.0;
    highOffset = 0.0;
    estimateOffset = 0.0;
    outputOffset = 0.0;
    exactRun = false;
    expectedSample.reset();
    lastBlockSamples = 0;
    lastReportedBpm = 0.0;
    lastReportedChange = 0.0;

    runSamples = 0;
    samplesSinceReport = 0;
    meter.reset();
    reportBefore = lastReport = std::nullopt;
    followingMeasuredTempo = false;
    lastReportAtZero = ZeroReport::none;
    gridStep = 1.0 / roundingGrid;
    gridError = roundingError;
}
