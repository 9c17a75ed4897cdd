#pragma once

#include <cstdint>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/HostTempoMeter.h"

/** Where the step clock stands at the start of a block. */
struct BlockPosition
{
    bool playing = false;
    /** False while the transport plays from a position the host does not give
        away (a count-in whose sample position is held at 0, with no quarter
        notes): nothing plays until the position is known again, and the clock
        then starts afresh there. */
    bool positionKnown = true;
    /** True when this block goes on from where the last one ended: the host's
        sample count ran on, and any difference is what its tempo changes over the
        last block explain (or our own settling onto a rounding host's grid). The
        clock then follows the difference instead of taking it for a jump, so no
        step is replayed or skipped. */
    bool continuesRun = false;
    double ppq = 0.0;
    /** The tempo the clock runs this block at: the host's (or, where the host's
        tempo disagrees with how its positions move, theirs), nudged a little while
        our position settles onto what a rounding host's reports allow. */
    double bpm = 0.0;
};

/** Turns what the host's play head reports into the clock's position, so the
    clock itself never reads the play head. Audio thread only.

    A host that reports an exact quarter-note position every block is passed
    through as it is. Real hosts are less tidy, so the tracker also:
    - derives the quarter-note position from the sample position and tempo when
      the host gives none, and while the sample count runs on advances it by each
      block's own tempo, so a tempo change never moves the position reached;
    - keeps playing through blocks that report nothing at all once the host has
      said it plays (positions that are only sent when they change);
    - takes the tempo from the positions themselves where the reported one
      disagrees with how they advance (a ramp's starting tempo reported for the
      whole ramp): the positions are the truth, the reported tempo a hint;
    - tells the clock when a block continues the last one although its position
      differs from where the last one ended (a tempo change inside a block moves
      the host's position away from what the block's starting tempo predicted):
      such a difference is followed, no step replayed or skipped;
    - follows a host that rounds its position to the 1/1920-beat grid as one
      continuous run while its sample count runs on. Each rounded report bounds
      the true position to half a grid step; the bounds of all the run's reports,
      carried forward by the exact sample count (and widened by what a tempo
      change within a block may add), narrow where the truth can lie. Our own
      position stays put while it lies within them and is moved by changing the
      block's tempo slightly, or, when that cannot reach the host's position within
      the block, at once. Only a break in the sample count, or a report that
      neither rounding nor any tempo change explains (a locate), starts a new run;
    - counts a sample position held at 0 before the timeline's start (JUCE's VST3
      wrapper clamps negative sample positions) as running on when the host gives
      a negative quarter-note position, so count-ins are followed like any other
      run. Without quarter notes such a held position cannot be known: the
      transport plays with its position unknown until the sample count has run
      past zero, which is then a locate.

    Within a run these hold after every update:
    - the true position lies between anchor + lowOffset and anchor + highOffset,
      where anchor is the predicted position (anchorPpq advanced by the samples
      since at anchorBpm); lowOffset <= estimateOffset <= highOffset;
    - the position handed to the clock is the prediction plus outputOffset, and
      moves towards the estimate by at most maxNudge of a block per block unless
      it is moved there at once;
    - an exact run has no room around the host's position: both offsets are 0. */
class HostPositionTracker
{
public:
    /** Ticks per quarter note of the positions that rounding hosts report. */
    static constexpr double roundingGrid = 1920.0;

    /** The largest error of a position rounded to that grid, in quarter notes. */
    static constexpr double roundingError = 0.5 / roundingGrid;

    /** Differences up to this are double-precision noise of an exact host; its
        position then passes unchanged. */
    static constexpr double exactTolerance = 1.0e-9;

    /** The most the tempo of one block is nudged to move our position onto the
        host's: an eighth, so a correction shifts a note by at most its own size. */
    static constexpr double maxNudge = 1.0 / 8.0;

    /** How far, in samples at the block's tempo, an exact host's position may lie
        off where its tempo changes put it and still continue the run: the clock's
        own allowance for a host that moved. */
    static constexpr double continuitySamples = 4.0;

    /** The steepest tempo ramp a host may leave unreported (reporting its
        starting tempo), in bpm per second: over a block, the position it moves
        beyond the reported tempo's is then taken for such a ramp beginning, not
        for a jump. */
    static constexpr double steepestUnreportedRamp = 120.0;

    /** How far, in samples over a block, an exact host's positions may advance
        beyond what its reported tempi give before the tempo is taken from the
        positions instead. */
    static constexpr double tempoAgreementSamples = 0.25;

    /** How long a stretch of a rounding host's positions the measured tempo is
        taken from, in seconds. */
    static constexpr double meterWindowSeconds = 1.0;

    /** Reports beyond these are not a tempo or a position at all. */
    static constexpr double maxTempo = 10000.0;
    static constexpr double maxPosition = 1.0e9;
    static constexpr int64_t maxSamplePosition = int64_t{1} << 60;
    static constexpr int maxBeatUnit = 64;

    /** Turns one block's play-head report into the clock's position for that
        block of numSamples. Call once per block, in order, on the audio thread. */
    BlockPosition update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info, double sampleRate,
                          int numSamples) noexcept;

    /** Forgets the run: the next playing report starts afresh (after a stop, a
        missing play head, or when audio restarts). */
    void reset() noexcept;

private:
    BlockPosition followQuarterNotes (double hostPpq, double bpm, std::optional<int64_t> hostSample,
                                      double sampleRate, int numSamples) noexcept;
    BlockPosition followExactly (double hostPpq, double bpm, std::optional<int64_t> hostSample,
                                 double sampleRate, int numSamples) noexcept;
    BlockPosition followRounded (double hostPpq, double bpm, std::optional<int64_t> hostSample,
                                 double sampleRate, int numSamples) noexcept;
    BlockPosition followSamples (int64_t hostSample, double bpm, double sampleRate, int numSamples) noexcept;
    bool samplesRunOn (std::optional<int64_t> hostSample, bool rounded) const noexcept;
    /** How a rounded report met the bounds of its run. */
    enum class Narrowing
    {
        within,  // it narrowed them
        drifted, // it lay just beyond them: the tempo followed is a little off
        outside  // it lay beyond anything the tempo followed allows
    };
    Narrowing narrowTo (double hostPpq, double sampleRate) noexcept;
    /** Re-anchors the prediction at a new tempo and widens the bounds by how far
    apart the old and the new tempo put the position over the given samples;
    answers that spread. */
    double followTempo (double bpm, double sampleRate, int64_t samplesToWiden) noexcept;
    void
    followTimeSignature (const juce::Optional<juce::AudioPlayHead::TimeSignature>& timeSignature) noexcept;
    double reportedBlockTempo (double bpm, int numSamples) noexcept;
    double measuredBpm (double sampleRate, int numSamples, bool rounded) const noexcept;
    bool positionsBearOut (double bpm, double sampleRate) const noexcept;
    bool followsTheMeasuredMotion (double hostPpq, double sampleRate) const noexcept;
    bool continuesTheLastTwoReports (double hostPpq, int64_t hostSample, double sampleRate) const noexcept;
    void rememberReport (double hostPpq, std::optional<int64_t> hostSample) noexcept;
    double unreportedChangeAllowance (double quartersPerSample, double sampleRate,
                                      int64_t samples) const noexcept;
    void startRun (double ppq, double bpm, std::optional<int64_t> hostSample, double halfWidth) noexcept;
    void restartBoundsAt (double ppq, double bpm, double sampleRate) noexcept;
    /** Predicts from ppq at bpm from here on, with the true position within
        halfWidth of it and the estimate on it. */
    void anchorAt (double ppq, double bpm, double halfWidth) noexcept;
    void reanchor (double ppq, double sampleRate) noexcept;
    BlockPosition advance (double bpm, double sampleRate, int numSamples, bool continuesRun) noexcept;
    BlockPosition holdAtUnknownPosition (double bpm) noexcept;
    BlockPosition stop() noexcept;
    double predictedPpq (double sampleRate) const noexcept;

    // The run's position is predicted in samples from an anchor (the last position
    // taken from the host, or the last tempo change) rather than summed block by
    // block, so it does not drift by rounding however long it runs. The bounds,
    // the estimate and our own output are offsets from that prediction.
    bool running = false;
    double anchorPpq = 0.0;
    double anchorBpm = 0.0;
    int64_t samplesSinceAnchor = 0;
    // The true position lies between the two bound offsets; the estimate is where
    // within them it most likely is: where our own position stays until a report
    // rules it out, moved along by a tempo ramp.
    double lowOffset = 0.0;
    double highOffset = 0.0;
    double estimateOffset = 0.0;
    double outputOffset = 0.0;
    // The run started from, or met, a position off the rounding grid, so the host
    // reports exact positions: each of them passes unchanged.
    bool exactRun = false;
    std::optional<int64_t> expectedSample;
    int lastBlockSamples = 0;
    // What the host said at its last report, how many samples the run has played
    // and how many since that report; its positions measure its tempo.
    double lastReportedBpm = 0.0;
    double lastReportedChange = 0.0; // bpm per sample over the last block
    int64_t runSamples = 0;
    int64_t samplesSinceReport = 0;
    // The grid a rounding host's reports lie on, and how far off the truth that
    // leaves them, in quarter notes: they follow the host's beat unit.
    double gridStep = 1.0 / roundingGrid;
    double gridError = roundingError;
    HostTempoMeter meter;
    // The host's last two reports while its sample count ran on, whatever became
    // of the run: a host whose reported tempo is stale keeps moving along them,
    // and the last says how far its positions advanced since.
    struct Report
    {
        int64_t sample;
        double ppq;
    };
    std::optional<Report> reportBefore;
    std::optional<Report> lastReport;
    // A rounding host's reported tempo was found at odds with its positions: the
    // measured tempo is followed until the host reports another.
    bool followingMeasuredTempo = false;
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
