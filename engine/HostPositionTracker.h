#pragma once

#include <cstdint>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/HostBarCount.h"
#include "engine/HostMotionFit.h"
#include "engine/HostReport.h"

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
        sample count ran on and its position is where the run's motion, and any
        tempo change over the last block, puts it. The clock follows a small
        difference instead of taking it for a jump, so no step is replayed or
        skipped. False at a start, a locate or any other jump. */
    bool continuesRun = false;
    double ppq = 0.0;
    /** The tempo the clock runs this block at: the mean of the run's motion over
        the block (along a ramp, the tempo halfway through it). */
    double bpm = 0.0;
};

/** Turns what the host's play head reports into the clock's position, so the
    clock itself never reads the play head. Audio thread only.

    One estimator for every host. A run is a stretch over which the host's
    sample count runs on (or, where the host gives none, its positions do);
    each block either continues the run or starts a new one. Within a run the
    position is a motion against our own sample count (position, rate and its
    change), held between reports and corrected by each. A report continues
    the run in one of two ways, or is a jump:
    - on the line the reported tempo draws: within its rounding, a tempo change
      in the last block, a ramp begun unreported (in the last block, or, for a
      host that reports also when nothing changed, since the last report that
      bore out the motion), and a few samples. Each such report narrows where
      the truth lies (an exact report to the point), carried along the line;
    - on the motion the run's own reports since the host last reported a new
      tempo draw, once they have shown that tempo to be stale (a ramp's starting
      tempo) or counted in another note value: the motion is then fitted to
      those reports until the host reports another tempo. While the run's tempo
      is unproven (no report has yet lain where the run put it), any plausible
      pace soon after its start is taken so;
    - anything else is a jump, and so is a break in the sample count.

    The host's habits are learnt, never assumed from its name, and kept across
    runs: exact or rounded positions (one off the grid shows an exact host),
    reports also when nothing changed or only of changes, LV2's or Ardour's
    reading of bar and beat, the note value its tempo counts. A host that
    reports only its changes has changed nothing between reports: its last
    tempo holds, no ramp is carried past its last report, and the allowance for
    a change never grows with its silence.

    Invariants after every update within a run:
    - motion is where the run stands at runSample, clockPpq where the clock
      does; they differ by less than two of a report's rounding, and the clock
      closes the difference by running faster or slower (at most maxNudge);
    - the truth lies between motion's position + lowOffset and + highOffset,
      with lowOffset <= 0 <= highOffset (both 0 after an exact report);
    - the fit holds the reports since the host last reported a new tempo, in
      samples of the run; measured is true only where they contradict that tempo;
    - the motion's acceleration is 0 unless the positions show a ramp (measured)
      or the host reported a changing tempo block after block (for one block). */
class HostPositionTracker
{
public:
    /** Ticks per quarter note (or per beat of the meter) of the positions that
        rounding hosts report. */
    static constexpr double roundingGrid = 1920.0;

    /** The largest error of a position rounded to that grid of quarter notes. */
    static constexpr double roundingError = 0.5 / roundingGrid;

    /** How far, in samples, a position may lie off where the run puts it and
        still continue it: the clock's own allowance for a host that moved. */
    static constexpr double continuitySamples = 4.0;

    /** The most the tempo of one block is nudged to move the clock onto the run's
        motion: an eighth, so a correction shifts a note by at most its own size. */
    static constexpr double maxNudge = 1.0 / 8.0;

    /** The steepest tempo ramp a host may begin without reporting it, in bpm per
        second: over one block, the position it moves is not a jump. */
    static constexpr double steepestRamp = 120.0;

    /** How long a stretch of reports the motion is fitted to, in seconds, and how
        long after a run's first report a second one may still show that its
        tempo was wrong. */
    static constexpr double measuringWindowSeconds = 0.5;

    /** Sample rates beyond these are not a sample rate at all. */
    static constexpr double maxSampleRate = 1.0e7;

    /** Turns one block's play-head report into the clock's position for that
        block of numSamples. Call once per block, in order, on the audio thread. */
    BlockPosition update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info, double sampleRate,
                          int numSamples) noexcept;

    /** Forgets the run: the next playing report starts afresh (after a stop, a
        missing play head, or when audio restarts). What was learnt of the host's
        habits stays. */
    void reset() noexcept;

private:
    BlockPosition followPosition (const HostReport& report, double sampleRate, int numSamples) noexcept;
    BlockPosition followSamples (int64_t hostSample, double rate, double bpm, int numSamples,
                                 double sampleRate) noexcept;
    HostBarCount::Reading readPosition (const HostReport& report,
                                        std::optional<double> expected) const noexcept;
    double errorOf (const HostReport& report, double ppq) noexcept;
    double reportedRate (double bpm, double sampleRate) const noexcept;
    double reportedBpmOf (const HostReport& report, HostBarCount::Convention convention) const noexcept;
    void rememberTheOtherWay (const HostReport& report, std::optional<double> expected,
                              double sampleRate) noexcept;
    bool countsTheOtherWay (const HostReport& report, double sampleRate) noexcept;

    /** Takes a report of a run that goes on, or answers false for a jump. */
    bool accept (double ppq, double error, double rate, double sampleRate) noexcept;
    bool movesWithTheReports (double ppq, double error, double rate, double sampleRate) const noexcept;
    void narrowTo (double ppq, double error, double change) noexcept;
    void followTheFit (double ppq, double error, double sampleRate) noexcept;
    void beginSegment (double rate, double error) noexcept;
    size_t fitPoints() const noexcept;
    bool positionsContradict (double rate) const noexcept;
    void addToFit (double ppq, double sampleRate) noexcept;
    double reportedRamp (double rate) const noexcept;
    double rateChangeSinceLastReport (double rate) const noexcept;
    void rememberReport (double rate) noexcept;
    void learnTempoScale (double measuredRate, double rate) noexcept;

    void startRun (double ppq, double error, double rate, std::optional<int64_t> hostSample) noexcept;
    BlockPosition advance (double sampleRate, int numSamples, bool continuesRun) noexcept;
    BlockPosition holdAtUnknownPosition (double bpm) noexcept;
    BlockPosition stop() noexcept;

    // The run: our own count of its samples, the host's sample position where
    // this block starts (while it says), and the motion the clock follows.
    bool running = false;
    int64_t runSample = 0;
    int lastBlockSamples = 0;
    std::optional<int64_t> expectedSample;
    /** The run's motion from an anchor, worked out afresh for each sample rather
        than summed block by block, so that it does not drift by rounding. */
    struct AnchoredMotion
    {
        int64_t anchor = 0;
        HostMotionFit::Motion from;

        double ppqAt (int64_t sample) const noexcept;
        double rateAt (int64_t sample) const noexcept;
        void restartAt (int64_t sample, double ppq, double rate, double acceleration) noexcept;
    };
    AnchoredMotion motion;
    double clockPpq = 0.0;
    double lowOffset = 0.0;
    double highOffset = 0.0;
    // A report off the rounding grid shows an exact host: its reports are taken
    // as exact for the rest of the run, also where they land on the grid.
    bool exactRun = false;

    // The stretch since the host last reported a new tempo: that tempo, the
    // largest error of its reports, the reports themselves, and whether they
    // contradict it.
    double segmentRate = 0.0;
    double reportedBpm = 0.0;
    double segmentError = 0.0;
    HostMotionFit fit;
    bool measured = false;
    double firstReportPpq = 0.0;
    // A report after the run's first lay where the run's motion already put it.
    bool tempoBorneOut = false;

    // The last report, for a tempo reported anew block after block (a ramp).
    double lastReportAt = 0.0;
    // The last report that bore out the motion the run followed.
    double lastConfirmedAt = 0.0;
    double lastReportedRate = 0.0;
    double lastRateChange = 0.0;
    // How far the last block's run along a reported ramp went beyond the tempo
    // reported at its start.
    double rampOvershoot = 0.0;

    // Whether the last report without quarter notes was at sample 0: twice so is a
    // count-in held at 0, somewhere before zero.
    bool lastSampleOnlyReportAtZero = false;
    // Whether the last report was a count-in held at sample 0.
    bool lastReportHeld = false;

    // What was learnt of the host: how its bar and beat read, and the note value
    // its tempo counts (a power of two times what it says).
    HostBarCount barCount;
    double tempoScale = 1.0;
    // The host reports also where nothing changed (every block, or at each beat):
    // its silence says nothing of its tempo.
    bool reportsUnchanged = false;

    // The run's start (or where a new meter began) read in the other
    // convention, and its tempo so read.
    struct OtherWay
    {
        double startPpq;
        double rate;
        double atSample;
    };
    std::optional<OtherWay> otherWay;
};
