#pragma once

#include <cstdint>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

/** Where the step clock stands at the start of a block. */
struct BlockPosition
{
    bool playing = false;
    /** False while the transport plays from a position the host does not give
        away (a count-in whose sample position is held at 0, with no quarter
        notes): nothing plays until the position is known again, and the clock
        then starts afresh there. */
    bool positionKnown = true;
    double ppq = 0.0;
    /** The tempo the clock runs this block at: the host's, nudged a little while
        our position settles onto what a rounding host's reports allow. */
    double bpm = 0.0;
};

/** Turns what the host's play head reports into the clock's position, so the
    clock itself never reads the play head. Audio thread only.

    A host that reports an exact quarter-note position every block is passed
    through as it is, tempo ramps and jumps included: the clock judges jumps.
    Real hosts are less tidy, so the tracker also:
    - derives the quarter-note position from the sample position and tempo when
      the host gives none;
    - keeps playing through blocks that report nothing at all once the host has
      said it plays (positions that are only sent when they change);
    - follows a host that rounds its position to the 1/1920-beat grid as one
      continuous run while its sample count runs on. Each rounded report bounds
      the true position to half a grid step; the bounds of all the run's reports,
      carried forward by the exact sample count (and widened by what a tempo
      change within a block may add), narrow where the truth can lie. Our own
      position stays put while it lies within them and is moved only by changing
      the block's tempo slightly, so the clock never sees a jump, a step is never
      replayed or skipped, and notes settle onto the host's grid. Only a break in
      the sample count, or a report beyond any drift (a locate), starts a new run;
    - counts a sample position held at 0 before the timeline's start (JUCE's VST3
      wrapper clamps negative sample positions) as running on when the host gives
      a negative quarter-note position, so count-ins are followed like any other
      run. Without quarter notes such a held position cannot be known: the
      transport plays with its position unknown until the sample count has run
      past zero, which is then a locate. */
class HostPositionTracker
{
public:
    /** Ticks per quarter note of the positions that rounding hosts report. */
    static constexpr double roundingGrid = 1920.0;

    /** The largest error of a position rounded to that grid, in quarter notes. */
    static constexpr double roundingError = 0.5 / roundingGrid;

    /** How far a rounded report may lie outside the bounds of its run and still
        be taken for the same run (the rest of the error a non-linear tempo change
        within a block can leave); anything further is a locate. */
    static constexpr double driftTolerance = roundingError;

    /** Differences up to this are double-precision noise of an exact host; its
        position then passes unchanged. */
    static constexpr double exactTolerance = 1.0e-9;

    /** The most the tempo of one block is nudged to move our position onto the
        host's: an eighth, so a correction shifts a note by at most its own size. */
    static constexpr double maxNudge = 1.0 / 8.0;

    /** Reports beyond these are not a tempo or a position at all. */
    static constexpr double maxTempo = 10000.0;
    static constexpr double maxPosition = 1.0e9;

    BlockPosition update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info, double sampleRate,
                          int numSamples) noexcept;

    void reset() noexcept;

private:
    BlockPosition followQuarterNotes (double hostPpq, double bpm, std::optional<int64_t> hostSample,
                                      double sampleRate, int numSamples) noexcept;
    BlockPosition followSamples (int64_t hostSample, double bpm, double sampleRate, int numSamples) noexcept;
    bool samplesRunOn (std::optional<int64_t> hostSample) const noexcept;
    bool narrowTo (double hostPpq, double sampleRate) noexcept;
    /** Re-anchors the prediction at a new tempo; answers how far apart the old
        and the new tempo put the position after the last block. */
    double followTempo (double bpm, double sampleRate, bool widenBounds) noexcept;
    void startRun (double ppq, double bpm, std::optional<int64_t> hostSample, double halfWidth) noexcept;
    void reanchor (double ppq, double sampleRate) noexcept;
    BlockPosition advance (double bpm, double sampleRate, int numSamples) noexcept;
    BlockPosition holdAtUnknownPosition (double bpm) noexcept;
    BlockPosition stop() noexcept;
    double predictedPpq (double sampleRate) const noexcept;

    // The run's position is predicted in samples from an anchor (the last position
    // taken from the host, or the last tempo change) rather than summed block by
    // block, so it does not drift by rounding however long it runs. The bounds and
    // our own output are offsets from that prediction.
    bool running = false;
    double anchorPpq = 0.0;
    double anchorBpm = 0.0;
    int64_t samplesSinceAnchor = 0;
    // The true position lies between the bounds; the estimate is where within
    // them it most likely is: where our own position stays until a report rules
    // it out, moved along by a tempo ramp.
    double lowBound = 0.0;
    double highBound = 0.0;
    double estimateOffset = 0.0;
    double outputOffset = 0.0;
    // The run started from, or met, a position off the rounding grid, so the host
    // reports exact positions: each of them passes unchanged.
    bool exactRun = false;
    std::optional<int64_t> expectedSample;
    int lastBlockSamples = 0;
    // Whether the last report's sample position was 0, and how: with quarter
    // notes, with negative ones (a count-in held at 0), or without any.
    enum class ZeroReport
    {
        none,
        withQuarterNotes,
        heldCountIn,
        withoutQuarterNotes
    };
    ZeroReport lastReportAtZero = ZeroReport::none;
};
