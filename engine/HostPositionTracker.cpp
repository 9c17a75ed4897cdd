#include "engine/HostPositionTracker.h"

BlockPosition HostPositionTracker::update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                           double sampleRate, int /*numSamples*/) noexcept
{
    if (!info.hasValue() || !info->getIsPlaying() || sampleRate <= 0.0)
        return {};

    const auto bpm = info->getBpm().orFallback (0.0);
    const auto ppq = info->getPpqPosition();

    if (bpm <= 0.0 || !ppq.hasValue())
        return {};

    return {true, *ppq, bpm};
}

void HostPositionTracker::reset() noexcept {}
