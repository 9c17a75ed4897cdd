#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/StepClockMath.h"
#include "tests/support/ExpectedNotes.h"

namespace
{
// At 120 bpm and 48 kHz a quarter note is 24000 samples and sixteenth n starts at 6000 n.
constexpr double standardRate = 48000.0;
constexpr int64_t standardSixteenth = 6000;

// At 120 bpm and 32768 Hz one sample is exactly 2^-14 quarter note, so the clock's
// arithmetic is exact and steps of the binary divisions land on their exact
// samples whatever the block size.
constexpr double exactRate = 32768.0;
constexpr int64_t exactQuarter = 16384;
constexpr int64_t exactSixteenth = 4096;

constexpr int64_t standardBar = 16 * standardSixteenth;
constexpr int defaultGateAtStandardRate = 1200; // 25 ms

/** Leaves track 0, on note 36, the only track of pattern 0 that plays, with
    these steps, accents and gate. */
void playOnlyTrackZero (TamborixAudioProcessor& instance, uint32_t steps, uint32_t accents, float gateMs)
{
    instance.setTrackNote (0, 36);
    for (int track = 1; track < 8; ++track)
        instance.setPatternTrackMasks (0, track, 0, 0);
    instance.setPatternTrackMasks (0, 0, steps, accents);
    instance.setGateMs (gateMs);
}

juce::String trackParameterId (int track, const char* kind)
{
    return "track" + juce::String (track + 1) + kind + "Enabled";
}

class StepClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
            processor.setTrackNote (track, noteOf (track));
    }

    static int noteOf (int track) { return 36 + track; }

    void clearPattern (int pattern)
    {
        for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
            processor.setPatternTrackMasks (pattern, track, 0, 0);
    }

    /** Leaves only the given tracks' masks in pattern 0. */
    void onlyTracks (std::initializer_list<std::pair<int, uint32_t>> masks)
    {
        clearPattern (0);
        for (const auto& [track, mask] : masks)
            processor.setPatternTrackMasks (0, track, mask, 0);
    }

    TamborixAudioProcessor processor;
};

/** Onsets every `spacing` samples from `first` up to (not including) `end`. */
std::vector<int64_t> everyStep (int64_t first, int64_t spacing, int64_t end)
{
    std::vector<int64_t> onsets;
    for (auto onset = first; onset < end; onset += spacing)
        onsets.push_back (onset);
    return onsets;
}
} // namespace

//==============================================================================
TEST_F (StepClock, DemoPatternStartsEverySixteenthOnItsSample)
{
    // Block sizes that divide a sixteenth, so no step falls inside a block's
    // floating-point sum; the exact in-block positions are covered at the exact rate.
    for (const auto blockSize : {250, 1000, 1500, 6000})
    {
        SCOPED_TRACE (blockSize);
        TamborixAudioProcessor demo;
        for (int track = 0; track < 3; ++track)
            demo.setTrackNote (track, noteOf (track));

        BlockRenderer renderer (demo, standardRate);
        const auto end = 2 * standardBar;
        const auto events = renderer.playUntil (end, blockSize);

        const BlockGrid grid{0, blockSize};
        std::vector<RenderedEvent> expected;
        appendEvents (expected, expectedTrackEvents (notesAt (everyStep (0, 4 * standardSixteenth, end)),
                                                     noteOf (0), defaultGateAtStandardRate, grid, end));
        appendEvents (expected, expectedTrackEvents (
                                    notesAt (everyStep (4 * standardSixteenth, 8 * standardSixteenth, end)),
                                    noteOf (1), defaultGateAtStandardRate, grid, end));
        appendEvents (expected, expectedTrackEvents (notesAt (everyStep (0, 2 * standardSixteenth, end)),
                                                     noteOf (2), defaultGateAtStandardRate, grid, end));

        EXPECT_TRUE (sameEvents (sortedEvents (events), sortedEvents (expected)));
    }
}

TEST_F (StepClock, PublishesThePlayingSixteenthAndEachTracksStep)
{
    processor.setTrackLength (0, 1, 5);
    BlockRenderer renderer (processor, standardRate);

    // The last sample of this rendering lies in sixteenth 21.
    renderer.playUntil (21 * standardSixteenth + 1000, 1000);

    EXPECT_EQ (processor.displayStep.load(), 21 % 16);
    EXPECT_EQ (processor.currentStepPerTrack[0].load(), 21 % 16);
    EXPECT_EQ (processor.currentStepPerTrack[1].load(), 21 % 5);
    EXPECT_TRUE (processor.isHostPlaying());

    renderer.stopBlock (1000);
    EXPECT_EQ (processor.displayStep.load(), -1);
    for (const auto& step : processor.currentStepPerTrack)
        EXPECT_EQ (step.load(), -1);
    EXPECT_FALSE (processor.isHostPlaying());
}

//==============================================================================
TEST_F (StepClock, GateEndsInALaterBlockThanItsNoteOn)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        float gateMs;
        int gateSamples;
    };
    const Case cases[] = {
        {exactRate, 1000, 25.0f, 819},    // shorter than a block
        {exactRate, 256, 25.0f, 819},     // across several blocks
        {exactRate, 7, 1.0f, 33},         // steps in the middle of blocks
        {exactRate, 1000, 500.0f, 16384}, // longer than a step: the next step ends it
        {exactRate, 1000, 100.0f, 3277},  // runs out in the next step's block, after that step
        {1024.0, 100, 1.0f, 1},           // one sample
        {1024.0, 64, 1.0f, 1},
        {1024.0, 1, 1.0f, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << c.sampleRate << " Hz, blocks of " << c.blockSize << ", " << c.gateMs << " ms");
        TamborixAudioProcessor instance;
        playOnlyTrackZero (instance, 0xFFFF, 0, c.gateMs);

        BlockRenderer renderer (instance, c.sampleRate);
        const auto sixteenth = static_cast<int64_t> (c.sampleRate / 8.0);
        const auto end = 20 * sixteenth;
        const auto events = renderer.playUntil (end, c.blockSize);

        const auto expected = expectedTrackEvents (notesAt (everyStep (0, sixteenth, end)), 36, c.gateSamples,
                                                   BlockGrid{0, c.blockSize}, end);
        EXPECT_TRUE (sameEvents (sortedEvents (events), sortedEvents (expected)));
    }
}

//==============================================================================
TEST_F (StepClock, PreviewSoundsFromTheBlockStartForItsGate)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        float gateMs;
        int64_t noteOff;
    };
    const Case cases[] = {
        {standardRate, 2000, 25.0f, 1199}, // gate ends inside the block
        {standardRate, 1200, 25.0f, 1199}, // on the block's last sample
        {standardRate, 256, 25.0f, 1199},  // in a later block
        {1000.0, 64, 1.0f, 0},             // a one-sample gate ends where it starts
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        TamborixAudioProcessor instance;
        instance.setTrackNote (3, 39);
        instance.setGateMs (c.gateMs);
        BlockRenderer renderer (instance, c.sampleRate);

        ASSERT_TRUE (instance.requestPreview (3));

        std::vector<RenderedEvent> events;
        for (int block = 0; block < 12; ++block)
            appendEvents (events, renderer.stopBlock (c.blockSize));

        // In the order sent: the note-on comes first even when both share a sample.
        const std::vector<RenderedEvent> expected{RenderedEvent::noteOn (0, 39, 100),
                                                  RenderedEvent::noteOff (c.noteOff, 39)};
        EXPECT_EQ (events, expected);
    }
}

TEST_F (StepClock, PreviewCutsTheTracksSoundingStepNote)
{
    onlyTracks ({{0, 0x0001}});
    processor.setGateMs (500.0f); // 16384 samples
    processor.setNormalVelocity (90);
    processor.enablePreviewDuringPlayback.store (true);
    BlockRenderer renderer (processor, exactRate);

    auto events = renderer.playBlock (1000);
    ASSERT_TRUE (processor.requestPreview (0));
    appendEvents (events, renderer.playUntil (20000, 1000));

    const std::vector<RenderedEvent> expected{
        RenderedEvent::noteOn (0, 36, 90),
        RenderedEvent::noteOff (1000, 36),
        RenderedEvent::noteOn (1000, 36, 100),
        RenderedEvent::noteOff (1000 + 16383, 36),
    };
    EXPECT_EQ (events, expected);
}

TEST_F (StepClock, PreviewWhilePlayingNeedsItsSwitch)
{
    onlyTracks ({});
    BlockRenderer renderer (processor, exactRate);
    renderer.playBlock (1000);

    EXPECT_FALSE (processor.requestPreview (4));
    EXPECT_TRUE (renderer.playUntil (10000, 1000).empty());
}

TEST_F (StepClock, StopEndsStepNotesButLeavesPreviewsToTheirGates)
{
    onlyTracks ({{0, 0x0001}});
    processor.setGateMs (500.0f); // 16384 samples
    processor.enablePreviewDuringPlayback.store (true);
    BlockRenderer renderer (processor, exactRate);

    EXPECT_EQ (renderer.playBlock (1000), std::vector{RenderedEvent::noteOn (0, 36, 100)});
    ASSERT_TRUE (processor.requestPreview (5));
    EXPECT_EQ (renderer.playBlock (1000), std::vector{RenderedEvent::noteOn (1000, 41, 100)});

    std::vector<RenderedEvent> afterStop;
    for (int block = 0; block < 30; ++block)
        appendEvents (afterStop, renderer.stopBlock (1000));

    const std::vector<RenderedEvent> expected{RenderedEvent::noteOff (2000, 36),
                                              RenderedEvent::noteOff (1000 + 16383, 41)};
    EXPECT_EQ (afterStop, expected);
}

//==============================================================================
TEST_F (StepClock, PositionJumpRetriggersEveryTrackAtTheBlockStart)
{
    struct Case
    {
        double sampleRate;
        int64_t jumpInSamples;
        bool retriggers;
    };
    const Case cases[] = {
        {exactRate, 4, false},     {exactRate, -4, false},    {exactRate, 5, true},
        {exactRate, -5, true},     {exactRate, 100000, true}, {standardRate, 3, false},
        {standardRate, -3, false}, {standardRate, 5, true},   {standardRate, -5, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, jump of " << c.jumpInSamples);
        TamborixAudioProcessor instance;
        for (int track = 0; track < 8; ++track)
        {
            instance.setTrackNote (track, noteOf (track));
            instance.setPatternTrackMasks (0, track, track < 3 ? 0xFFFFu : 0u, 0);
        }
        instance.setGateMs (500.0f); // still sounding at the jump

        BlockRenderer renderer (instance, c.sampleRate);
        renderer.playUntil (3000, 1000);

        const auto jumpTarget = 3000 + c.jumpInSamples;
        renderer.samplePosition = jumpTarget;
        const auto events = renderer.playBlock (1000);

        if (c.retriggers)
        {
            const std::vector<RenderedEvent> expected{
                RenderedEvent::noteOff (jumpTarget, 36),     RenderedEvent::noteOff (jumpTarget, 37),
                RenderedEvent::noteOff (jumpTarget, 38),     RenderedEvent::noteOn (jumpTarget, 36, 100),
                RenderedEvent::noteOn (jumpTarget, 37, 100), RenderedEvent::noteOn (jumpTarget, 38, 100),
            };
            EXPECT_EQ (events, expected);
        }
        else
        {
            EXPECT_TRUE (events.empty());
        }
    }
}

TEST_F (StepClock, GateThatRunsOutInAJumpBlockEndsOnItsOwnSample)
{
    // Both notes start at 0 with a gate of 3277 samples, of which 1277 are left when
    // the host jumps to 10000 (sixteenth 2): that block's countdown ends them at
    // 10000 + 1276. Track 0 has no step 2, so its note ends there and not at the
    // jump; track 1 plays step 2 at once, ending its old note right before.
    onlyTracks ({{0, 0x0001}, {1, 0x0005}});
    processor.setGateMs (100.0f);
    BlockRenderer renderer (processor, exactRate);
    renderer.playUntil (3000, 1000);

    renderer.samplePosition = 10000;
    const std::vector<RenderedEvent> expected{
        RenderedEvent::noteOff (10000, 37),
        RenderedEvent::noteOn (10000, 37, 100),
        RenderedEvent::noteOff (10000 + 1276, 36),
    };
    EXPECT_EQ (renderer.playBlock (2000), expected);
}

TEST_F (StepClock, GateEndingAtAJumpBlocksFirstSampleComesBeforeTheReset)
{
    // Track 0's note (from 0) has one sample of gate left when the host jumps at
    // 4276; track 1's (from 4096) has most of its gate left. The countdown, which
    // runs before the clock, ends track 0's note first; the reset then ends
    // track 1's. Neither track has a step at the new position.
    onlyTracks ({{0, 0x0001}, {1, 0x0002}});
    processor.setGateMs (100.0f); // 3277 samples
    BlockRenderer renderer (processor, exactRate);
    renderer.playUntil (4000, 1000);
    renderer.playBlock (276);

    renderer.samplePosition = 30000;
    const std::vector<RenderedEvent> expected{RenderedEvent::noteOff (30000, 36),
                                              RenderedEvent::noteOff (30000, 37)};
    EXPECT_EQ (renderer.playBlock (1000), expected);
}

//==============================================================================
namespace
{
/** Whether a note-on lies where a step boundary of `thirds` / 3 samples puts it: at
    the first sample at or after the boundary. A boundary that falls exactly on a
    sample may land one sample late, since triplet positions are not exact in
    binary and the clock compares them as they are. */
bool startsAtBoundary (int64_t onset, int64_t thirds)
{
    const auto firstSampleAtOrAfter = (thirds + 2) / 3;
    return onset == firstSampleAtOrAfter || (thirds % 3 == 0 && onset == firstSampleAtOrAfter + 1);
}

std::vector<int64_t> onsetsOfNote (const std::vector<RenderedEvent>& events, int note)
{
    std::vector<int64_t> onsets;
    for (const auto& event : noteOnsOf (events))
        if (event.note == note)
            onsets.push_back (event.sample);
    return onsets;
}

void expectOnsetsAtBoundaries (const std::vector<int64_t>& onsets, const std::vector<int64_t>& boundaryThirds)
{
    ASSERT_EQ (onsets.size(), boundaryThirds.size());
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_TRUE (startsAtBoundary (onsets[i], boundaryThirds[i]))
            << "note " << i << " at " << onsets[i] << ", boundary " << boundaryThirds[i] << " / 3";
}
} // namespace

TEST_F (StepClock, SwingDelaysEverySecondStepOfSwungTracks)
{
    // Boundaries in thirds of a sample at the exact rate (a quarter note is 16384 samples).
    struct Case
    {
        int division;
        int64_t pairThirds;
        int64_t swungSecondStepThirds; // where the second step of a pair starts at swing 75
    };
    const Case cases[] = {
        {2, 3 * 8192, 3 * 6144},  // sixteenths: three eighths of a beat instead of a quarter
        {1, 2 * 16384, 3 * 8192}, // eighth triplets: half a beat instead of a third
        {3, 16384, 3 * 4096},     // sixteenth triplets: a quarter beat instead of a sixth
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "division " << c.division);
        TamborixAudioProcessor instance;
        for (int track = 0; track < 8; ++track)
            instance.setPatternTrackMasks (0, track, track < 2 ? 0xFFFFu : 0u, 0);
        instance.setTrackNote (0, 36);
        instance.setTrackNote (1, 37);
        instance.setPatternDivision (0, c.division);
        instance.setGlobalSwing (75.0f);
        setParameterValue (instance, trackParameterId (1, "Swing"), 0.0f);

        BlockRenderer renderer (instance, exactRate);
        const auto end = 2 * 16 * exactSixteenth;
        const auto events = renderer.playUntil (end, 1000);

        std::vector<int64_t> swung, straight;
        for (int64_t pairStart = 0; pairStart < 3 * end; pairStart += c.pairThirds)
        {
            swung.push_back (pairStart);
            if (pairStart + c.swungSecondStepThirds < 3 * end)
                swung.push_back (pairStart + c.swungSecondStepThirds);
            straight.push_back (pairStart);
            if (pairStart + c.pairThirds / 2 < 3 * end)
                straight.push_back (pairStart + c.pairThirds / 2);
        }

        expectOnsetsAtBoundaries (onsetsOfNote (events, 36), swung);
        // The second track's swing switch is off: it stays straight.
        expectOnsetsAtBoundaries (onsetsOfNote (events, 37), straight);
    }
}

//==============================================================================
TEST_F (StepClock, TracksWrapTheirOwnLengthAlsoBeforePositionZero)
{
    // Track 0: length 5 with steps 0 and 1 (bit 10 lies beyond its length);
    // track 1: length 7 with step 4.
    constexpr uint32_t track0Mask = 0x0403;
    constexpr uint32_t track1Mask = 0x0010;

    for (const int64_t start : {int64_t{0}, -(3 * exactSixteenth + 100)})
    {
        SCOPED_TRACE (start);
        TamborixAudioProcessor instance;
        for (int track = 0; track < 8; ++track)
        {
            instance.setTrackNote (track, noteOf (track));
            instance.setPatternTrackMasks (0, track, 0, 0);
        }
        instance.setPatternTrackMasks (0, 0, track0Mask, 0);
        instance.setPatternTrackMasks (0, 1, track1Mask, 0);
        instance.setTrackLength (0, 0, 5);
        instance.setTrackLength (0, 1, 7);

        BlockRenderer renderer (instance, exactRate);
        renderer.samplePosition = start;
        const auto end = 2 * 16 * exactSixteenth;
        const auto events = renderer.playUntil (end, 1000);

        // The step under the start position plays at once, even from its middle.
        const auto onsetsOf = [&] (uint32_t mask, int64_t length)
        {
            std::vector<int64_t> onsets;
            const auto firstStep =
                static_cast<int64_t> (std::floor (static_cast<double> (start) / exactSixteenth));
            for (auto step = firstStep; step * exactSixteenth < end; ++step)
                if ((mask >> (((step % length) + length) % length)) & 1u)
                    onsets.push_back (std::max (step * exactSixteenth, start));
            return onsets;
        };

        const BlockGrid grid{start, 1000};
        std::vector<RenderedEvent> expected;
        appendEvents (expected, expectedTrackEvents (notesAt (onsetsOf (track0Mask, 5)), 36, 819, grid, end));
        appendEvents (expected, expectedTrackEvents (notesAt (onsetsOf (track1Mask, 7)), 37, 819, grid, end));
        EXPECT_TRUE (sameEvents (sortedEvents (events), sortedEvents (expected)));
    }
}

TEST_F (StepClock, PreRollPublishesWrappedSteps)
{
    processor.setTrackLength (0, 0, 5);
    processor.setTrackLength (0, 1, 7);
    BlockRenderer renderer (processor, exactRate);

    // The block ends inside sixteenth -3.
    renderer.samplePosition = -(3 * exactSixteenth + 100);
    renderer.playBlock (1000);

    EXPECT_EQ (processor.displayStep.load(), 13);
    EXPECT_EQ (processor.currentStepPerTrack[0].load(), 2);
    EXPECT_EQ (processor.currentStepPerTrack[1].load(), 4);
    EXPECT_EQ (processor.currentStepPerTrack[2].load(), 13);
}

//==============================================================================
TEST_F (StepClock, QueuedPatternTakesOverAtItsQuantisationPoint)
{
    struct Case
    {
        const char* scenario;
        int quantisation;
        int playingDivision;
        int blockSize;
        int64_t start;
        int64_t queuedAt;
        int64_t takesOverAt;
    };
    const Case cases[] = {
        {"immediate, inside a step", 0, 2, 1000, 0, 20000, 20000},
        {"next beat", 1, 2, 1000, 0, 20000, 2 * exactQuarter},
        {"next beat, queued on a beat", 1, 2, 1024, 0, exactQuarter, exactQuarter},
        {"next pattern of sixteenths", 2, 2, 1000, 0, 20000, 16 * exactSixteenth},
        {"next pattern of thirty-seconds", 2, 4, 1000, 0, 20000, 2 * exactQuarter},
        {"next pattern of eighths", 2, 0, 1000, 0, 20000, 8 * exactQuarter},
        {"next pattern, queued on its start", 2, 2, 1024, 0, 16 * exactSixteenth, 16 * exactSixteenth},
        {"next pattern before position zero", 2, 2, 1000, -100000, -90000, -16 * exactSixteenth},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        TamborixAudioProcessor instance;
        for (int track = 0; track < 8; ++track)
        {
            instance.setTrackNote (track, noteOf (track));
            instance.setPatternTrackMasks (0, track, track == 0 ? 0xFFFFu : 0u, 0);
        }
        instance.patternChangeQuantisation.store (c.quantisation);
        instance.setPatternDivision (0, c.playingDivision);

        // Pattern 1 plays track 1 in sixteenth triplets, a division none of the
        // playing patterns uses, so the step count restarts where it takes over.
        instance.setPatternTrackMasks (1, 1, 0xFFFF, 0);
        instance.setPatternDivision (1, 3);

        BlockRenderer renderer (instance, exactRate);
        renderer.samplePosition = c.start;
        auto events = renderer.playUntil (c.queuedAt, c.blockSize);

        instance.selectPattern (1);
        EXPECT_EQ (instance.getPendingPattern(), 1);
        EXPECT_EQ (instance.getPlayingPattern(), 0);
        appendEvents (events, renderer.playUntil (c.takesOverAt + 3 * exactSixteenth, c.blockSize));

        std::optional<int64_t> firstNewNote, lastOldNote;
        for (const auto& event : noteOnsOf (events))
        {
            if (event.note == 37 && !firstNewNote.has_value())
                firstNewNote = event.sample;
            if (event.note == 36)
                lastOldNote = event.sample;
        }

        EXPECT_EQ (firstNewNote, c.takesOverAt);
        ASSERT_TRUE (lastOldNote.has_value());
        EXPECT_LT (*lastOldNote, c.takesOverAt);
        EXPECT_EQ (instance.getPlayingPattern(), 1);
        EXPECT_EQ (instance.getPendingPattern(), -1);
    }
}

TEST_F (StepClock, PatternOfTheSameDivisionTakesOverWithoutRestartingTheCount)
{
    onlyTracks ({{0, 0xFFFF}});
    processor.patternChangeQuantisation.store (0);
    // Pattern 1: track 0 only on step 2 of a three-step loop, track 1 on every step.
    processor.setPatternTrackMasks (1, 0, 0x0004, 0);
    processor.setTrackLength (1, 0, 3);
    processor.setPatternTrackMasks (1, 1, 0xFFFF, 0);
    BlockRenderer renderer (processor, exactRate);

    auto events = renderer.playUntil (20000, 1000);
    processor.selectPattern (1);
    appendEvents (events, renderer.playUntil (40000, 1000));

    // The switch at 20000 falls inside step 4; nothing restarts there. Step 5
    // plays the new masks and lengths: track 0's step 5 wraps to 2, step 8 too.
    std::vector<RenderedEvent> expected;
    for (const auto onset : {0, 4096, 8192, 12288, 16384, 20480, 32768})
        expected.push_back (RenderedEvent::noteOn (onset, 36, 100));
    for (const auto onset : {20480, 24576, 28672, 32768, 36864})
        expected.push_back (RenderedEvent::noteOn (onset, 37, 100));
    EXPECT_EQ (noteOnsOf (sortedEvents (events)), sortedEvents (expected));
    EXPECT_EQ (processor.currentStepPerTrack[0].load(), 9 % 3);
}

TEST_F (StepClock, PatternQueuedAsTheTransportStopsTakesOverInTheNextStoppedBlock)
{
    onlyTracks ({{0, 0xFFFF}});
    processor.setPatternTrackMasks (1, 1, 0xFFFF, 0);
    BlockRenderer renderer (processor, exactRate);
    renderer.playBlock (1000);

    // The last block played, so the choice is queued.
    processor.selectPattern (1);
    ASSERT_EQ (processor.getPendingPattern(), 1);

    renderer.stopBlock (1000);
    EXPECT_EQ (processor.getPlayingPattern(), 1);
    EXPECT_EQ (processor.getPendingPattern(), -1);

    renderer.samplePosition = 0;
    EXPECT_EQ (noteOnsOf (renderer.playBlock (1000)), std::vector{RenderedEvent::noteOn (0, 37, 100)});
}

TEST_F (StepClock, DivisionChangeRestartsEveryTrackAtTheChange)
{
    onlyTracks ({{0, 0xFFFF}, {1, 0xFFFF}});
    BlockRenderer renderer (processor, exactRate);

    auto events = renderer.playUntil (10000, 1000);
    processor.setPatternDivision (0, 3); // sixteenth triplets: a step is 16384 / 6 samples
    appendEvents (events, renderer.playUntil (20000, 1000));

    // Sixteenths until the change, then the step under 10000 at once, then each
    // triplet step at the first sample at or after k * 16384 / 6.
    const auto notes = notesAt ({0, 4096, 8192, 10000, 10923, 13654, 16384, 19115});
    const BlockGrid grid{0, 1000};
    std::vector<RenderedEvent> expected;
    appendEvents (expected, expectedTrackEvents (notes, 36, 819, grid, 20000));
    appendEvents (expected, expectedTrackEvents (notes, 37, 819, grid, 20000));
    EXPECT_TRUE (sameEvents (sortedEvents (events), sortedEvents (expected)));
    EXPECT_EQ (processor.currentStepPerTrack[0].load(), 7);
}

//==============================================================================
namespace
{
/** What a track plays at full randomness, drawn from a copy of its generator:
    a draw of 4294967168 or more keeps the pattern's bit, any other hands it to
    the lowest bit of the next draw; the accent is drawn the same way. */
class FullRandomnessModel
{
public:
    explicit FullRandomnessModel (int track) : state (static_cast<uint32_t> (track + 1) * 0x9E3779B9u) {}

    std::optional<int> velocityFor (bool stepOn, bool accentOn, int normal, int accent)
    {
        if (!decide (stepOn))
            return std::nullopt;
        return decide (accentOn) ? accent : normal;
    }

private:
    bool decide (bool patternBit)
    {
        if (xorshift32Step (state) >= 4294967168u)
            return patternBit;
        return (xorshift32Step (state) & 1u) != 0;
    }

    uint32_t state;
};

/** The notes a sixteenth-note track plays over steps [firstStep, endStep) at
    full randomness (6000 samples per step). */
std::vector<ExpectedNote> randomNotes (FullRandomnessModel& model, uint32_t steps, uint32_t accents,
                                       int64_t firstStep, int64_t endStep)
{
    std::vector<ExpectedNote> notes;
    for (auto step = firstStep; step < endStep; ++step)
    {
        const auto bit = 1u << (step % 16);
        if (const auto velocity = model.velocityFor ((steps & bit) != 0, (accents & bit) != 0, 100, 127))
            notes.push_back ({step * standardSixteenth, *velocity});
    }
    return notes;
}
} // namespace

TEST_F (StepClock, FullRandomnessDrawsFromEachTracksOwnGenerator)
{
    constexpr uint32_t kick = 0x1111, snare = 0x1010, hats = 0x5555, toms = 0x8421;
    processor.setPatternTrackMasks (0, 0, kick, 0x0101);
    processor.setPatternTrackMasks (0, 1, snare, 0x1000);
    processor.setPatternTrackMasks (0, 2, hats, 0);
    processor.setGlobalRandomness (100.0f);
    setParameterValue (processor, trackParameterId (2, "Random"), 0.0f);
    processor.toggleMute (1);

    BlockRenderer renderer (processor, standardRate);
    const BlockGrid grid{0, 1000};

    // Bar 1: the snare is muted; track 3 is empty. Neither draws.
    auto events = renderer.playUntil (standardBar, 1000);
    processor.toggleMute (1);
    appendEvents (events, renderer.playUntil (2 * standardBar, 1000));
    processor.setPatternTrackMasks (0, 3, toms, 0);
    appendEvents (events, renderer.playUntil (3 * standardBar, 1000));
    const auto end = 3 * standardBar;

    FullRandomnessModel kickModel (0), snareModel (1), tomsModel (3);
    std::vector<RenderedEvent> expected;
    appendEvents (expected, expectedTrackEvents (randomNotes (kickModel, kick, 0x0101, 0, 48), 36,
                                                 defaultGateAtStandardRate, grid, end));
    appendEvents (expected, expectedTrackEvents (randomNotes (snareModel, snare, 0x1000, 16, 48), 37,
                                                 defaultGateAtStandardRate, grid, end));
    // The hats' random switch is off: exactly the pattern.
    appendEvents (expected, expectedTrackEvents (notesAt (everyStep (0, 2 * standardSixteenth, end)), 38,
                                                 defaultGateAtStandardRate, grid, end));
    appendEvents (expected, expectedTrackEvents (randomNotes (tomsModel, toms, 0, 32, 48), 39,
                                                 defaultGateAtStandardRate, grid, end));

    EXPECT_TRUE (sameEvents (sortedEvents (events), sortedEvents (expected)));
}

TEST_F (StepClock, ZeroRandomnessPlaysThePatternAndDrawsNothing)
{
    processor.setPatternTrackMasks (0, 0, 0x1111, 0x0101);
    BlockRenderer renderer (processor, standardRate);

    std::vector<RenderedEvent> firstBar{
        RenderedEvent::noteOn (0, 36, 127),     RenderedEvent::noteOn (24000, 36, 100),
        RenderedEvent::noteOn (48000, 36, 127), RenderedEvent::noteOn (72000, 36, 100),
        RenderedEvent::noteOn (24000, 37, 100), RenderedEvent::noteOn (72000, 37, 100)};
    for (const auto onset : everyStep (0, 2 * standardSixteenth, standardBar))
        firstBar.push_back (RenderedEvent::noteOn (onset, 38, 100));
    EXPECT_EQ (noteOnsOf (sortedEvents (renderer.playUntil (standardBar, 1000))), sortedEvents (firstBar));

    // Had the first bar drawn anything, the second would not start from the seeds.
    processor.setGlobalRandomness (100.0f);
    const auto secondBar = renderer.playUntil (2 * standardBar, 1000);

    FullRandomnessModel kickModel (0), snareModel (1), hatsModel (2);
    const BlockGrid grid{0, 1000};
    const auto end = 2 * standardBar;
    std::vector<RenderedEvent> expected;
    appendEvents (expected, expectedTrackEvents (randomNotes (kickModel, 0x1111, 0x0101, 16, 32), 36,
                                                 defaultGateAtStandardRate, grid, end));
    appendEvents (expected, expectedTrackEvents (randomNotes (snareModel, 0x1010, 0, 16, 32), 37,
                                                 defaultGateAtStandardRate, grid, end));
    appendEvents (expected, expectedTrackEvents (randomNotes (hatsModel, 0x5555, 0, 16, 32), 38,
                                                 defaultGateAtStandardRate, grid, end));
    EXPECT_EQ (noteOnsOf (sortedEvents (secondBar)), noteOnsOf (sortedEvents (expected)));
}

//==============================================================================
TEST_F (StepClock, MuteAndSoloChooseTheAudibleTracks)
{
    struct Case
    {
        std::vector<int> muted;
        std::vector<int> soloed;
        std::vector<int> audible;
    };
    const Case cases[] = {
        {{}, {}, {0, 1, 2}}, {{0}, {}, {1, 2}},  {{}, {1}, {1}}, {{}, {0, 2}, {0, 2}},
        {{1}, {1}, {}},      {{2}, {1, 2}, {1}}, {{}, {5}, {}},
    };

    for (const auto& c : cases)
    {
        TamborixAudioProcessor instance;
        for (int track = 0; track < 8; ++track)
            instance.setTrackNote (track, noteOf (track));
        for (const auto track : c.muted)
            instance.toggleMute (track);
        for (const auto track : c.soloed)
            instance.toggleSolo (track);

        BlockRenderer renderer (instance, standardRate);
        const auto events = renderer.playUntil (standardBar, 1000);

        std::vector<int> sounding;
        for (const auto& event : noteOnsOf (events))
            if (std::find (sounding.begin(), sounding.end(), event.note - 36) == sounding.end())
                sounding.push_back (event.note - 36);
        std::sort (sounding.begin(), sounding.end());

        EXPECT_EQ (sounding, c.audible) << "muted " << testing::PrintToString (c.muted) << ", soloed "
                                        << testing::PrintToString (c.soloed);
    }
}

TEST_F (StepClock, MutingLeavesTheSoundingNoteToItsGate)
{
    onlyTracks ({{0, 0xFFFF}});
    processor.setGateMs (100.0f); // 3277 samples
    BlockRenderer renderer (processor, exactRate);

    auto events = renderer.playBlock (1000);
    processor.toggleMute (0);
    appendEvents (events, renderer.playUntil (20000, 1000));

    const std::vector<RenderedEvent> expected{RenderedEvent::noteOn (0, 36, 100),
                                              RenderedEvent::noteOff (1000 + 3276, 36)};
    EXPECT_EQ (events, expected);
}

TEST_F (StepClock, ZeroVelocityEndsTheSoundingNoteAndStartsNone)
{
    struct Case
    {
        const char* scenario;
        float normalVelocity;
        float accentVelocity;
        std::vector<RenderedEvent> expected;
    };
    // Steps 0 and 2 are accented, step 1 is not; the gate outlasts a step.
    const Case cases[] = {
        {"normal at 0",
         0.0f,
         127.0f,
         {RenderedEvent::noteOn (0, 36, 127), RenderedEvent::noteOff (4096, 36),
          RenderedEvent::noteOn (8192, 36, 127), RenderedEvent::noteOff (9000 + 16383, 36)}},
        {"accent at 0",
         100.0f,
         0.0f,
         {RenderedEvent::noteOn (4096, 36, 100), RenderedEvent::noteOff (8192, 36)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        TamborixAudioProcessor instance;
        playOnlyTrackZero (instance, 0x0007, 0x0005, 500.0f);
        // Straight to the parameters: the engine's setters never go below 1.
        setParameterValue (instance, "normalVelocity", c.normalVelocity);
        setParameterValue (instance, "accentVelocity", c.accentVelocity);

        BlockRenderer renderer (instance, exactRate);
        EXPECT_EQ (renderer.playUntil (40000, 1000), c.expected);
    }
}

//==============================================================================
TEST_F (StepClock, PrepareToPlayForgetsTheSoundingNoteWithoutANoteOff)
{
    struct Case
    {
        const char* scenario;
        bool keepsPlaying;
        std::vector<RenderedEvent> expectedAfterPrepare;
    };
    const Case cases[] = {
        {"transport stops", false, {}},
        // The clock starts afresh and plays the step under the position again; the
        // forgotten note gets no note-off before it.
        {"transport plays on",
         true,
         {RenderedEvent::noteOn (1000, 36, 100), RenderedEvent::noteOff (2000 + 16383, 36)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        TamborixAudioProcessor instance;
        playOnlyTrackZero (instance, 0x0001, 0, 500.0f);

        BlockRenderer renderer (instance, exactRate);
        ASSERT_EQ (renderer.playBlock (1000), std::vector{RenderedEvent::noteOn (0, 36, 100)});

        instance.prepareToPlay (exactRate, 1024);

        std::vector<RenderedEvent> events;
        for (int block = 0; block < 30; ++block)
            appendEvents (events, c.keepsPlaying ? renderer.playBlock (1000) : renderer.stopBlock (1000));
        EXPECT_EQ (events, c.expectedAfterPrepare);
    }
}

//==============================================================================
TEST_F (StepClock, WithoutAPlayingTransportNoStepPlaysButPreviewsDo)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    const auto report = [] (std::optional<bool> playing, std::optional<double> bpm, std::optional<double> ppq)
    {
        PositionInfo info;
        if (playing.has_value())
            info.setIsPlaying (*playing);
        if (bpm.has_value())
            info.setBpm (*bpm);
        if (ppq.has_value())
            info.setPpqPosition (*ppq);
        return juce::Optional<PositionInfo> (info);
    };

    struct Case
    {
        const char* scenario;
        std::function<void (BlockRenderer&)> reportPosition;
        // A play head that answers with nothing, or with no position at all, only
        // pauses a transport that already runs (hosts that send positions only when
        // they change); every other report stops it.
        bool stopsARunningTransport;
    };
    const Case cases[] = {
        {"no play head", [] (BlockRenderer& r) { r.processor.setPlayHead (nullptr); }, true},
        {"standalone wrapper's play head",
         [&] (BlockRenderer& r) { r.playHead.position = report ({}, {}, {}); }, true},
        {"playing without a tempo", [&] (BlockRenderer& r) { r.playHead.position = report (true, {}, 1.0); },
         true},
        {"playing at tempo 0", [&] (BlockRenderer& r) { r.playHead.position = report (true, 0.0, 1.0); },
         true},
        {"stopped with tempo and position",
         [&] (BlockRenderer& r) { r.playHead.position = report (false, 120.0, 1.0); }, true},
        {"play head without an answer", [] (BlockRenderer& r) { r.playHead.position = juce::nullopt; },
         false},
        {"playing without a position",
         [&] (BlockRenderer& r) { r.playHead.position = report (true, 120.0, {}); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        TamborixAudioProcessor instance;
        for (int track = 0; track < 8; ++track)
            instance.setTrackNote (track, noteOf (track));
        BlockRenderer renderer (instance, standardRate);

        if (c.stopsARunningTransport)
        {
            // One block of a real transport, so that a pattern choice is queued.
            ASSERT_EQ (noteOnsOf (renderer.playBlock (1000)).size(), 2u);
            instance.selectPattern (1);
            ASSERT_EQ (instance.getPendingPattern(), 1);

            // The first block without a clock ends the step notes at its first sample
            // and lets the queued pattern take over.
            c.reportPosition (renderer);
            EXPECT_EQ (sortedEvents (renderer.renderBlock (1000)),
                       (std::vector{RenderedEvent::noteOff (1000, 36), RenderedEvent::noteOff (1000, 38)}));
            EXPECT_EQ (instance.getPlayingPattern(), 1);
            EXPECT_EQ (instance.getPendingPattern(), -1);
        }
        else
        {
            c.reportPosition (renderer);
            renderer.samplePosition = 2000;
        }

        EXPECT_FALSE (instance.isHostPlaying());
        EXPECT_EQ (instance.displayStep.load(), -1);

        // Steps are on in every pattern that may play, yet nothing plays but the preview.
        for (const auto pattern : {0, 1})
            instance.setPatternTrackMasks (pattern, 0, 0xFFFF, 0);
        ASSERT_TRUE (instance.requestPreview (2));
        std::vector<RenderedEvent> events;
        for (int block = 0; block < 30; ++block)
            appendEvents (events, renderer.renderBlock (2000));

        EXPECT_EQ (events,
                   (std::vector{RenderedEvent::noteOn (2000, 38, 100), RenderedEvent::noteOff (3199, 38)}));
        EXPECT_EQ (instance.currentStepPerTrack[0].load(), -1);
    }
}
