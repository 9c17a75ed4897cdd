#include "engine/HostPositionTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
double quartersPerSample (double bpm, double sampleRate) noexcept
{
    return bpm / (sampleRate * 60.0);
}

/** Whether a position lies on the 1/1920-beat grid that rounding hosts report.
    An exact host's position almost never does, so only such a position may be
    taken for rounding; anything else is the host's own word. */
bool isOnRoundingGrid (double ppq) noexcept
{
    const auto ticks = ppq * HostPositionTracker::roundingGrid;
    return std::abs (ticks - std::round (ticks)) <= 1.0e-6;
}
} // namespace

BlockPosition HostPositionTracker::update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                           double sampleRate, int numSamples) noexcept
{
    if (sampleRate <= 0.0)
        return stop();

    // LV2 hosts send a position only when something changes; between events the
    // play head is empty, so a running transport simply goes on.
    if (!info.hasValue())
        return running ? advance (anchorBpm, sampleRate, numSamples) : stop();

    if (!info->getIsPlaying())
        return stop();

    // A tempo or position beyond all reason would take the clock's arithmetic out
    // of range: such a tempo counts as none, such a position as not given.
    const auto bpm = info->getBpm().orFallback (0.0);
    if (!(bpm > 0.0 && bpm <= maxTempo))
        return stop();

    const auto reportedSample = info->getTimeInSamples();
    const auto hostSample =
        reportedSample.hasValue() ? std::optional<int64_t> (*reportedSample) : std::nullopt;

    if (const auto hostPpq = info->getPpqPosition(); hostPpq.hasValue() && std::abs (*hostPpq) <= maxPosition)
        return followQuarterNotes (*hostPpq, bpm, hostSample, sampleRate, numSamples);

    if (hostSample.has_value())
        return followSamples (*hostSample, bpm, sampleRate, numSamples);

    lastReportAtZero = ZeroReport::none;
    return running ? advance (bpm, sampleRate, numSamples) : stop();
}

BlockPosition HostPositionTracker::followQuarterNotes (double hostPpq, double bpm,
                                                       std::optional<int64_t> hostSample, double sampleRate,
                                                       int numSamples) noexcept
{
    const auto runsOn = samplesRunOn (hostSample);
    // Only a negative position can hide behind a sample position clamped to 0; a
    // report of 0 at quarter note 0 or later is what it says.
    lastReportAtZero = hostSample != 0 ? ZeroReport::none
                       : hostPpq < 0.0 ? ZeroReport::heldCountIn
                                       : ZeroReport::withQuarterNotes;

    const auto onGrid = isOnRoundingGrid (hostPpq);
    if (!runsOn)
        startRun (hostPpq, bpm, hostSample, onGrid ? roundingError : 0.0);
    else if (exactRun || !onGrid)
        startRun (hostPpq, bpm, hostSample, 0.0);
    else
    {
        expectedSample = hostSample;
        // A report exactly where our own position already stands says the tempo
        // stepped where the block began (a host whose blocks are whole grid steps
        // long, at a bar line): no ramp to allow for.
        const auto whereWeAre =
            std::abs (hostPpq - (predictedPpq (sampleRate) + outputOffset)) <= exactTolerance;
        const auto spread = followTempo (bpm, sampleRate, true);
        if (!whereWeAre)
            estimateOffset += spread / 2.0; // a ramp that runs on evenly puts it halfway
        if (!narrowTo (hostPpq, sampleRate))
            startRun (hostPpq, bpm, hostSample, roundingError);
    }

    return advance (bpm, sampleRate, numSamples);
}

BlockPosition HostPositionTracker::followSamples (int64_t hostSample, double bpm, double sampleRate,
                                                  int numSamples) noexcept
{
    const auto wasAtZero = lastReportAtZero == ZeroReport::withoutQuarterNotes;
    lastReportAtZero = hostSample == 0 ? ZeroReport::withoutQuarterNotes : ZeroReport::none;

    // Without a quarter-note position only an unbroken run keeps the position
    // right across tempo changes.
    if (running && expectedSample == hostSample)
        return advance (bpm, sampleRate, numSamples);

    // A sample position that stays at 0 is a count-in clamped to 0: somewhere
    // before zero, and no telling where.
    if (hostSample == 0 && wasAtZero)
        return holdAtUnknownPosition (bpm);

    // After a locate, the sample position at the current tempo is the best guess
    // there is.
    const auto derivedPpq = static_cast<double> (hostSample) * quartersPerSample (bpm, sampleRate);
    if (std::abs (derivedPpq) > maxPosition)
        return stop();
    startRun (derivedPpq, bpm, hostSample, 0.0);
    return advance (bpm, sampleRate, numSamples);
}

bool HostPositionTracker::samplesRunOn (std::optional<int64_t> hostSample) const noexcept
{
    if (!running || !hostSample.has_value())
        return false;

    if (hostSample == expectedSample)
        return true;

    // After a block that started at a held 0, the next one starts at 0 while the
    // position is still negative. Once it has passed zero, it starts no later
    // than the last block's length, also after a block that began just before
    // zero and so reported a position rounded to 0.
    if (*hostSample == 0)
        return lastReportAtZero == ZeroReport::heldCountIn;
    return (lastReportAtZero == ZeroReport::heldCountIn ||
            lastReportAtZero == ZeroReport::withQuarterNotes) &&
           *hostSample > 0 && *hostSample <= lastBlockSamples;
}

bool HostPositionTracker::narrowTo (double hostPpq, double sampleRate) noexcept
{
    const auto predicted = predictedPpq (sampleRate);
    const auto reportLow = hostPpq - roundingError - predicted;
    const auto reportHigh = hostPpq + roundingError - predicted;

    if (const auto low = std::max (lowBound, reportLow), high = std::min (highBound, reportHigh); low <= high)
    {
        lowBound = low;
        highBound = high;
    }
    else if (std::max (reportLow - highBound, lowBound - reportHigh) <= driftTolerance)
    {
        // The host's tempo moved in a way the bounds did not allow for; its own
        // report is the best there is.
        lowBound = reportLow;
        highBound = reportHigh;
    }
    else
    {
        return false;
    }
    estimateOffset = std::clamp (estimateOffset, lowBound, highBound);

    // Where our position is the host's to the last bits, take the host's value
    // itself, as an exact host's.
    if (std::abs (hostPpq - (predicted + outputOffset)) <= exactTolerance)
        reanchor (hostPpq, sampleRate);

    return true;
}

double HostPositionTracker::followTempo (double bpm, double sampleRate, bool widenBounds) noexcept
{
    if (bpm == anchorBpm)
        return 0.0;

    // The host reports the tempo at the start of each block, so over the last
    // block the true one went from the old tempo towards the new one: the position
    // lies between what either would give.
    const auto spread = static_cast<double> (lastBlockSamples) *
                        (quartersPerSample (bpm, sampleRate) - quartersPerSample (anchorBpm, sampleRate));
    if (widenBounds)
        (spread > 0.0 ? highBound : lowBound) += spread;

    anchorPpq = predictedPpq (sampleRate);
    anchorBpm = bpm;
    samplesSinceAnchor = 0;
    return spread;
}

void HostPositionTracker::startRun (double ppq, double bpm, std::optional<int64_t> hostSample,
                                    double halfWidth) noexcept
{
    running = true;
    anchorPpq = ppq;
    anchorBpm = bpm;
    samplesSinceAnchor = 0;
    lowBound = -halfWidth;
    highBound = halfWidth;
    estimateOffset = 0.0;
    outputOffset = 0.0;
    // Only a position taken as exact starts a run with no room around it.
    exactRun = halfWidth == 0.0;
    expectedSample = hostSample;
}

void HostPositionTracker::reanchor (double ppq, double sampleRate) noexcept
{
    const auto shift = predictedPpq (sampleRate) - ppq;
    lowBound += shift;
    highBound += shift;
    estimateOffset += shift;
    anchorPpq = ppq;
    samplesSinceAnchor = 0;
    outputOffset = 0.0;
}

double HostPositionTracker::predictedPpq (double sampleRate) const noexcept
{
    return anchorPpq + static_cast<double> (samplesSinceAnchor) * quartersPerSample (anchorBpm, sampleRate);
}

BlockPosition HostPositionTracker::advance (double bpm, double sampleRate, int numSamples) noexcept
{
    followTempo (bpm, sampleRate, false);

    // Our own position moves towards the estimate by running this block a little
    // faster or slower, so the clock sees one unbroken run.
    const auto blockLength =
        static_cast<double> (std::max (0, numSamples)) * quartersPerSample (bpm, sampleRate);
    auto correction = estimateOffset - outputOffset;
    if (std::abs (correction) <= exactTolerance || blockLength <= 0.0)
        correction = 0.0;
    correction = std::clamp (correction, -maxNudge * blockLength, maxNudge * blockLength);

    const BlockPosition position{true, true, predictedPpq (sampleRate) + outputOffset,
                                 correction == 0.0 ? bpm : bpm * (1.0 + correction / blockLength)};

    outputOffset += correction;
    samplesSinceAnchor += numSamples;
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
    return {true, false, 0.0, bpm};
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
    lowBound = 0.0;
    highBound = 0.0;
    estimateOffset = 0.0;
    outputOffset = 0.0;
    exactRun = false;
    expectedSample.reset();
    lastBlockSamples = 0;
    lastReportAtZero = ZeroReport::none;
}
