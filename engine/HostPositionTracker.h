#pragma once

#include <cstdint>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

/** Where the step clock stands at the start of a block. */
struct BlockPosition
{
    bool playing = false;
    double ppq = 0.0;
    double bpm = 0.0;
};

/** Turns what the host's play head reports into the clock's position, so the
    clock itself never reads the play head. Audio thread only.

    A host that reports an exact quarter-note position every block is passed
    through as it is. Real hosts are less tidy, so the tracker also:
    - derives the quarter-note position from the sample position and tempo when
      the host gives none;
    - keeps playing through blocks that report nothing at all once the host has
      said it plays (positions that are only sent when they change);
    - keeps its own running position while the host's sample position runs on
      without a break and its quarter-note position lies on the 1/1920-beat grid
      and differs from ours by no more than that rounding, so a rounded position
      never looks like a jump or steps back. An exact host's position (for
      example one that ramps the tempo within blocks) is never taken for rounding;
    - counts a sample position held at 0 before the timeline's start (a count-in
      or pre-roll through a wrapper that clamps negative sample positions) as
      running on, so negative positions are followed like positive ones. */
class HostPositionTracker
{
public:
    /** Largest difference, in quarter notes, between the reported and the expected
        position that still counts as the host's rounding while its sample position
        runs on: twice the worst error of a position rounded to 1/1920 beat. */
    static constexpr double roundingTolerance = 1.0 / 1920.0;

    /** Ticks per quarter note of the positions that rounding hosts report. */
    static constexpr double roundingGrid = 1920.0;

    /** Differences up to this are double-precision noise of an exact host; its
        position then passes unchanged. */
    static constexpr double exactTolerance = 1.0e-9;

    BlockPosition update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info, double sampleRate,
                          int numSamples) noexcept;

    void reset() noexcept;

private:
    BlockPosition follow (const juce::AudioPlayHead::PositionInfo& info, double bpm, double sampleRate,
                          int numSamples) noexcept;
    BlockPosition carryOn (double bpm, double sampleRate, int numSamples) noexcept;
    BlockPosition carryOnFrom (std::optional<int64_t> hostSample, double bpm, double sampleRate,
                               int numSamples) noexcept;
    bool samplesRunOnFromZero (std::optional<int64_t> hostSample) const noexcept;
    BlockPosition start (double ppq, double bpm, std::optional<int64_t> hostSample, double sampleRate,
                         int numSamples) noexcept;
    BlockPosition stop() noexcept;
    double expectedPpq (double sampleRate) const noexcept;

    // Our own running position is counted in samples from an anchor (the last
    // position taken from the host, or the last tempo change) rather than summed
    // block by block, so it does not drift by rounding however long it runs.
    bool running = false;
    double anchorPpq = 0.0;
    double anchorBpm = 0.0;
    int64_t samplesSinceAnchor = 0;
    std::optional<int64_t> expectedSample;
    // Whether the last block's sample position was 0, possibly a negative one
    // held there, and how long that block was.
    bool sampleHeldAtZero = false;
    int lastBlockSamples = 0;
};
