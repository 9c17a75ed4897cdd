#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Where the step clock stands at the start of a block. */
struct BlockPosition
{
    bool playing = false;
    double ppq = 0.0;
    double bpm = 0.0;
};

/** Turns what the host's play head reports into the clock's position, so the
    clock itself never reads the play head. Audio thread only. */
class HostPositionTracker
{
public:
    BlockPosition update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info, double sampleRate,
                          int numSamples) noexcept;

    void reset() noexcept;
};
