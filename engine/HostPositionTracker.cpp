#include "engine/HostPositionTracker.h"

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
        return running ? carryOn (anchorBpm, sampleRate, numSamples) : stop();

    if (!info->getIsPlaying())
        return stop();

    const auto bpm = info->getBpm().orFallback (0.0);
    if (bpm <= 0.0)
        return stop();

    return follow (*info, bpm, sampleRate, numSamples);
}

BlockPosition HostPositionTracker::follow (const juce::AudioPlayHead::PositionInfo& info, double bpm,
                                           double sampleRate, int numSamples) noexcept
{
    const auto reportedSample = info.getTimeInSamples();
    const auto hostSample =
        reportedSample.hasValue() ? std::optional<int64_t> (*reportedSample) : std::nullopt;
    const auto samplesRunOn = running && hostSample.has_value() && hostSample == expectedSample;

    if (const auto hostPpq = info.getPpqPosition(); hostPpq.hasValue())
    {
        // A host that rounds its position (to 1/1920 beat, say) would otherwise
        // look as if it jumped, or step back over a step that already played.
        const auto difference = std::abs (*hostPpq - expectedPpq (sampleRate));
        const auto isRounding = (samplesRunOn || samplesRunOnFromZero (hostSample)) &&
                                difference > exactTolerance && difference <= roundingTolerance &&
                                isOnRoundingGrid (*hostPpq);

        // JUCE's VST3 wrapper clamps a negative sample position to 0, so during a
        // count-in the sample count stands still; a report of 0 may be one of those.
        sampleHeldAtZero = hostSample == 0;

        if (isRounding)
            return carryOnFrom (hostSample, bpm, sampleRate, numSamples);

        return start (*hostPpq, bpm, hostSample, sampleRate, numSamples);
    }

    sampleHeldAtZero = false;

    if (hostSample.has_value())
    {
        // Without a quarter-note position only an unbroken run keeps the position
        // right across tempo changes; after a locate, the sample position at the
        // current tempo is the best guess there is.
        if (samplesRunOn)
            return carryOn (bpm, sampleRate, numSamples);

        const auto derivedPpq = static_cast<double> (*hostSample) * bpm / (60.0 * sampleRate);
        return start (derivedPpq, bpm, hostSample, sampleRate, numSamples);
    }

    return running ? carryOn (bpm, sampleRate, numSamples) : stop();
}

bool HostPositionTracker::samplesRunOnFromZero (std::optional<int64_t> hostSample) const noexcept
{
    // After a block that started at a held 0, the next one starts at 0 while the
    // position is still negative, or no later than that block's length once it
    // has passed zero.
    return running && sampleHeldAtZero && hostSample.has_value() && *hostSample >= 0 &&
           *hostSample <= lastBlockSamples;
}

BlockPosition HostPositionTracker::carryOnFrom (std::optional<int64_t> hostSample, double bpm,
                                                double sampleRate, int numSamples) noexcept
{
    expectedSample = hostSample;
    return carryOn (bpm, sampleRate, numSamples);
}

double HostPositionTracker::expectedPpq (double sampleRate) const noexcept
{
    return anchorPpq + static_cast<double> (samplesSinceAnchor) * quartersPerSample (anchorBpm, sampleRate);
}

BlockPosition HostPositionTracker::carryOn (double bpm, double sampleRate, int numSamples) noexcept
{
    if (bpm != anchorBpm)
    {
        anchorPpq = expectedPpq (sampleRate);
        anchorBpm = bpm;
        samplesSinceAnchor = 0;
    }

    const BlockPosition position{true, expectedPpq (sampleRate), bpm};
    samplesSinceAnchor += numSamples;
    lastBlockSamples = numSamples;
    if (expectedSample.has_value())
        *expectedSample += numSamples;
    return position;
}

BlockPosition HostPositionTracker::start (double ppq, double bpm, std::optional<int64_t> hostSample,
                                          double sampleRate, int numSamples) noexcept
{
    running = true;
    anchorPpq = ppq;
    anchorBpm = bpm;
    samplesSinceAnchor = 0;
    expectedSample = hostSample;
    return carryOn (bpm, sampleRate, numSamples);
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
    expectedSample.reset();
    sampleHeldAtZero = false;
    lastBlockSamples = 0;
}
