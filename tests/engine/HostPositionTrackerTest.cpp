#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/HostPositionTracker.h"
#include "engine/TamborixAudioProcessor.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/DemoPatternNotes.h"
#include "tests/support/HostTransport.h"

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;
using Report = juce::Optional<PositionInfo>;

constexpr double sampleRate = 48000.0;
constexpr double samplesPerSixteenth = 6000.0; // at 120 bpm and 48 kHz
constexpr double quartersPerSampleAt120 = 1.0 / 24000.0;

/** How a host reports a transport rolling at one tempo from quarter note 0 at
    sample 0, at a sample of it (negative before that). */
Report reportAt (const HostReporting& host, int64_t sample, double bpm)
{
    return host.reportAt (RollingTransport{sampleRate, 0.0, bpm, {}}, sample);
}

Report exactHost (int64_t sample, double bpm = 120.0)
{
    return reportAt (hostPresets::exactHost, sample, bpm);
}

Report roundingHost (int64_t sample, double bpm = 120.0)
{
    return reportAt (hostPresets::roundingHost, sample, bpm);
}

/** A rounding host during a count-in: the negative sample positions before the
    timeline's start read 0, the quarter notes are rounded as ever. */
Report countInRoundingHost (int64_t sample, double bpm = 120.0)
{
    return reportAt (hostPresets::roundingHostThroughVst3, sample, bpm);
}

/** A transport rolling from before the timeline's start, in blocks of sizes
    taken in turn from the list. */
struct CountIn
{
    double fromBeats;
    BlockSizes blocks;

    int64_t firstSample() const { return static_cast<int64_t> (std::llround (fromBeats * 24000.0)); }
};

const std::vector<CountIn> countIns{
    {-1.37, {{256}}},
    {-3.37, {{256}}},
    {-1.37, {{256, 333, 97, 512, 1, 1024, 64, 479}}},
    {-3.37, {{256, 333, 97, 512, 1, 1024, 64, 479}}},
};

std::string describe (const CountIn& countIn)
{
    return "from " + std::to_string (countIn.fromBeats) + " beats in " +
           std::to_string (countIn.blocks.sizes.size()) + " block sizes";
}

Report samplesOnlyHost (int64_t sample, double bpm = 120.0)
{
    return reportAt (hostPresets::samplesOnlyHost, sample, bpm);
}
} // namespace

TEST (HostPositionTracker, HostsThatNeverSayTheyPlayNeverStartTheClock)
{
    struct Case
    {
        const char* name;
        Report report;
        double sampleRate;
    };
    const Case cases[] = {
        {"no play head answer (standalone wrapper)", Report(), sampleRate},
        {"stopped transport", hostReport (false, 120.0, 0, 0.0), sampleRate},
        {"playing without tempo", hostReport (true, std::nullopt, 0, 0.0), sampleRate},
        {"playing at tempo 0", hostReport (true, 0.0, 0, 0.0), sampleRate},
        {"playing without any position", hostReport (true, 120.0, std::nullopt, std::nullopt), sampleRate},
        {"no sample rate", exactHost (0), 0.0},
    };

    for (const auto& c : cases)
    {
        HostPositionTracker tracker;
        for (int block = 0; block < 4; ++block)
            EXPECT_FALSE (tracker.update (c.report, c.sampleRate, 512).playing)
                << c.name << ", block " << block;
    }
}

TEST (HostPositionTracker, ExactHostPositionsPassUnchangedJumpsIncluded)
{
    // Sample positions per block: a run, a 5-sample jump forward, a 3-sample
    // jump back, a locate, odd block sizes. The clock judges jumps itself.
    const std::pair<int64_t, int> blocks[] = {{0, 512},    {512, 512},   {1029, 480}, {1506, 1},
                                              {1507, 999}, {96000, 256}, {96256, 256}};
    HostPositionTracker tracker;
    for (const auto& [sample, size] : blocks)
    {
        const auto report = exactHost (sample);
        const auto position = tracker.update (report, sampleRate, size);
        EXPECT_TRUE (position.playing) << sample;
        EXPECT_EQ (position.ppq, *report->getPpqPosition()) << sample;
        EXPECT_EQ (position.bpm, 120.0) << sample;
    }
}

TEST (HostPositionTracker, ExactHostsRampingTheTempoPassUnchanged)
{
    // The host integrates a tempo ramp within each block, so its next position lies
    // a little off the one the block-start tempo predicts, while its sample
    // position runs on. That is the host's exact position, not rounding: following
    // our own run instead would drift until it snapped back as a jump. (Where the
    // host's position happens to land on the 1/1920-beat grid it passes for
    // rounding for that block, a fraction of one block's ramp away from ours.)
    // Once the tempo has changed alike over two blocks, each block runs at the
    // tempo the ramp reaches halfway through it.
    // The host has shown that it reports every block (two steady blocks first):
    // a host that reports only its changes gets no ramp carried past a report.
    HostPositionTracker tracker;
    int passedUnchanged = 0;
    double ppq = 0.0;
    double bpm = 120.0;
    constexpr int steadyBlocks = 2;
    for (int block = 0; block < 2000 + steadyBlocks; ++block)
    {
        const auto sample = static_cast<int64_t> (block) * 512;
        const auto position = tracker.update (hostReport (true, bpm, sample, ppq), sampleRate, 512);
        ASSERT_NEAR (position.ppq, ppq, 1.0e-6) << "block " << block;
        ASSERT_NEAR (position.bpm, block < 1 + steadyBlocks ? bpm : bpm + 0.005, 1.0e-9) << "block " << block;
        passedUnchanged += position.ppq == ppq ? 1 : 0;

        const auto nextBpm = block < steadyBlocks - 1 ? bpm : bpm + 0.01;
        ppq += 512.0 * (bpm + nextBpm) / 2.0 / (60.0 * sampleRate);
        bpm = nextBpm;
    }
    EXPECT_GE (passedUnchanged, 1990);
}

TEST (HostPositionTracker, PositionsSentOnlyOnChangeKeepTheTransportRunning)
{
    // jalv: one event when the transport starts (frame, speed, tempo, no beat),
    // then nothing until the next change.
    HostPositionTracker tracker;
    auto position = tracker.update (samplesOnlyHost (0), sampleRate, 1024);
    EXPECT_TRUE (position.playing);
    EXPECT_EQ (position.ppq, 0.0);

    for (int block = 1; block < 10; ++block)
    {
        position = tracker.update (Report(), sampleRate, 1024);
        EXPECT_TRUE (position.playing) << block;
        EXPECT_DOUBLE_EQ (position.ppq, block * 1024 * quartersPerSampleAt120) << block;
        EXPECT_EQ (position.bpm, 120.0) << block;
    }

    // A tempo change at the running frame: the position goes on from where it
    // is, and the new tempo holds for the quiet blocks that follow.
    const auto atChange = 10 * 1024 * quartersPerSampleAt120;
    position = tracker.update (samplesOnlyHost (10 * 1024, 90.0), sampleRate, 1024);
    EXPECT_DOUBLE_EQ (position.ppq, atChange);
    EXPECT_EQ (position.bpm, 90.0);
    position = tracker.update (Report(), sampleRate, 1024);
    EXPECT_DOUBLE_EQ (position.ppq, atChange + 1024 * 90.0 / (60.0 * sampleRate));
    EXPECT_EQ (position.bpm, 90.0);

    // A locate reads the new frame at the current tempo.
    position = tracker.update (samplesOnlyHost (48000, 90.0), sampleRate, 1024);
    EXPECT_DOUBLE_EQ (position.ppq, 1.5);

    // Stop, then silence: stays stopped.
    EXPECT_FALSE (tracker.update (hostReport (false, 90.0, 49024, std::nullopt), sampleRate, 1024).playing);
    for (int block = 0; block < 3; ++block)
        EXPECT_FALSE (tracker.update (Report(), sampleRate, 1024).playing);
}

TEST (HostPositionTracker, PositionsRoundedTo1920thOfABeatFollowTheTrueRun)
{
    HostPositionTracker tracker;
    double previous = -1.0;
    for (int64_t sample = 0; sample < 20 * 48000; sample += 256)
    {
        const auto position = tracker.update (roundingHost (sample), sampleRate, 256);
        ASSERT_TRUE (position.playing);
        EXPECT_NEAR (position.ppq, static_cast<double> (sample) * quartersPerSampleAt120, 1.0e-9) << sample;
        EXPECT_GT (position.ppq, previous) << sample;
        previous = position.ppq;
    }
}

TEST (HostPositionTracker, RoundedCountInsFollowTheTrueRunThroughAHeldSamplePosition)
{
    for (const auto& countIn : countIns)
    {
        SCOPED_TRACE (describe (countIn));
        HostPositionTracker tracker;
        std::optional<double> expectedNext;
        size_t block = 0;
        for (auto sample = countIn.firstSample(); sample < 3 * 24000; ++block)
        {
            const auto size = countIn.blocks[block];
            const auto position = tracker.update (countInRoundingHost (sample), sampleRate, size);
            ASSERT_TRUE (position.playing);
            // Never further off than the first report's rounding...
            EXPECT_NEAR (position.ppq, static_cast<double> (sample) * quartersPerSampleAt120,
                         0.5 / 1920.0 + 1.0e-9)
                << sample;
            // ...and the run itself never breaks: each block starts where the last
            // one, at the tempo it ran at, ended.
            if (expectedNext)
            {
                EXPECT_NEAR (position.ppq, *expectedNext, 1.0e-9) << sample;
            }
            expectedNext = position.ppq + static_cast<double> (size) * position.bpm / (60.0 * sampleRate);
            sample += size;
        }
    }
}

TEST (HostPositionTracker, DifferencesBeyondRoundingAreJumps)
{
    // The sample position runs on, but once two reports have borne out the
    // tempo, the quarter notes moved more than rounding explains: the host's
    // position wins and the clock sees a jump.
    HostPositionTracker tracker;
    tracker.update (exactHost (0), sampleRate, 512);
    tracker.update (exactHost (512), sampleRate, 512);

    const auto expected = 1024 * quartersPerSampleAt120;
    const auto moved = expected + 4.0 * HostPositionTracker::roundingError;
    const auto position = tracker.update (hostReport (true, 120.0, 1024, moved), sampleRate, 512);
    EXPECT_EQ (position.ppq, moved);
    EXPECT_FALSE (position.continuesRun);

    // So does a rounded position whose sample position broke off.
    const auto located = tracker.update (roundingHost (20000), sampleRate, 512);
    EXPECT_EQ (located.ppq, std::round (20000 * quartersPerSampleAt120 * 1920.0) / 1920.0);
    EXPECT_FALSE (located.continuesRun);
}

TEST (HostPositionTracker, MeasuredHostsPlayTheDemoPatternOnItsGridOnce)
{
    struct Case
    {
        const char* name;
        BlockReport host;
        int blockSize;
    };
    const Case cases[] = {
        {"exact position every block", [] (int64_t s, size_t) { return exactHost (s); }, 512},
        {"position only when the transport starts (jalv, LV2)",
         [] (int64_t s, size_t block) { return block == 0 ? samplesOnlyHost (s) : Report(); }, 1024},
        {"no quarter-note position (Ardour, LV2)", [] (int64_t s, size_t) { return samplesOnlyHost (s); },
         256},
        {"position rounded to 1/1920 beat (Ardour, VST3)",
         [] (int64_t s, size_t) { return roundingHost (s); }, 256},
        {"position rounded to 1/1920 beat, odd blocks", [] (int64_t s, size_t) { return roundingHost (s); },
         333},
    };

    constexpr int numSixteenths = 32;
    const auto numSamples = static_cast<int64_t> (numSixteenths * samplesPerSixteenth);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TamborixAudioProcessor processor;
        const auto expected = demoNoteOnsOf (processor, {sampleRate, 0.0, 120.0, {}}, numSamples);
        // The clock's double arithmetic may put a boundary one sample late.
        expectSameNotesWithin (renderNoteOns (processor, sampleRate, c.host, {{c.blockSize}}, 0, numSamples),
                               expected, [] (int64_t) { return 1.0; });
    }
}

TEST (HostPositionTracker, WithoutAnyPositionNoStepPlays)
{
    TamborixAudioProcessor processor;
    EXPECT_TRUE (renderNoteOns (
                     processor, sampleRate, [] (int64_t, size_t) { return Report(); }, {{512}}, 0, 4 * 48000)
                     .empty());
}

TEST (HostPositionTracker, OnlyAHostThatMovedRetriggersTheSteps)
{
    // Step 0 plays at sample 0 and the second block bears out the tempo; the
    // third block then reports a position off the expected one. A retrigger
    // replays step 0's two notes at the block's first sample; following the run
    // plays nothing in that block. At 120 bpm and 48 kHz one 1/1920 beat is 12.5
    // samples.
    // The first two reports lie on the tempo's line: exactly, or (blocks of
    // 500 samples, 40/1920 beat) on the rounding grid.
    struct Case
    {
        const char* name;
        int firstBlock;
        int secondBlock;
        Report thirdBlock;
        bool retriggers;
    };
    const auto at = [] (int64_t sample, double ppq) { return hostReport (true, 120.0, sample, ppq); };
    const Case cases[] = {
        {"exact host, 5 samples ahead", 512, 512, exactHost (1029), true},
        {"exact host, 5 samples back", 512, 512, exactHost (1019), true},
        {"exact host, 3 samples ahead", 512, 512, exactHost (1027), false},
        {"sample position runs on, rounded to 1/1920 beat 6 samples ahead", 500, 494, at (994, 80.0 / 1920.0),
         false},
        {"sample position runs on, rounded to 1/1920 beat 6 samples back", 500, 506, at (1006, 80.0 / 1920.0),
         false},
        {"sample position runs on, unrounded quarter notes 6 samples ahead", 512, 512,
         at (1024, 1030.0 / 24000.0), true},
        {"sample position runs on, on the 1/1920 grid but 2 beats' 1920ths ahead", 500, 500,
         at (1000, 82.0 / 1920.0), true},
    };

    for (const auto& c : cases)
    {
        TamborixAudioProcessor processor;
        BlockRenderer renderer (processor, sampleRate);
        renderer.playHead.position = exactHost (0);
        EXPECT_EQ (noteOnsOf (renderer.renderBlock (c.firstBlock)).size(), 2u) << c.name;
        renderer.playHead.position = exactHost (c.firstBlock);
        EXPECT_TRUE (noteOnsOf (renderer.renderBlock (c.secondBlock)).empty()) << c.name;

        renderer.playHead.position = c.thirdBlock;
        const auto noteOns = noteOnsOf (renderer.renderBlock (512));
        EXPECT_EQ (noteOns.size(), c.retriggers ? 2u : 0u) << c.name;
        for (const auto& noteOn : noteOns)
            EXPECT_EQ (noteOn.sample, c.firstBlock + c.secondBlock) << c.name;
    }
}

TEST (HostPositionTracker, ASecondReportAtAnotherPaceBearsOutTheRunNotAJump)
{
    // A run's first report may carry a stale tempo (a start inside a ramp whose
    // starting tempo the host reports): a second report soon after, at a pace
    // within a factor of four of it, goes on with the run and sets the tempo. One
    // long after, or at an implausible pace, is a jump.
    struct Case
    {
        const char* name;
        int64_t secondSample;
        double secondPpq;
        bool continues;
    };
    const Case cases[] = {
        {"one block on, 6 samples ahead", 512, 518.0 / 24000.0, true},
        {"one block on, at 1.4 times the tempo", 512, 1.4 * 512.0 / 24000.0, true},
        {"one block on, at half the tempo", 512, 0.5 * 512.0 / 24000.0, true},
        {"one block on, at a fifth of the tempo", 512, 0.2 * 512.0 / 24000.0, false},
        {"one block on, backwards", 512, -10.0 / 24000.0, false},
    };
    for (const auto& c : cases)
    {
        HostPositionTracker tracker;
        tracker.update (exactHost (0), sampleRate, 512);
        const auto position =
            tracker.update (hostReport (true, 120.0, c.secondSample, c.secondPpq), sampleRate, 512);
        EXPECT_EQ (position.continuesRun, c.continues) << c.name;
        EXPECT_EQ (position.ppq, c.secondPpq) << c.name;
    }
}

TEST (HostPositionTracker, CountInsThroughAHeldSamplePositionPlayEveryStepOnce)
{
    // The engine plays the pattern's steps before zero as well, exactly where a
    // host reporting exact negative positions has them.
    for (const auto& countIn : countIns)
    {
        SCOPED_TRACE (describe (countIn));
        const auto render = [&] (Report (*host) (int64_t, double))
        {
            TamborixAudioProcessor processor;
            return renderNoteOns (
                processor, sampleRate, [host] (int64_t sample, size_t) { return host (sample, 120.0); },
                countIn.blocks, countIn.firstSample(), 3 * 24000);
        };

        const auto expected = render (exactHost);
        const auto noteOns = render (countInRoundingHost);

        ASSERT_GT (expected.size(), 10u);
        // Until the run settles, at most half a 1/1920 beat off.
        expectSameNotesWithin (noteOns, expected, [] (int64_t) { return 7.0; });
    }
}
