#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/HostPositionTracker.h"
#include "engine/TamborixAudioProcessor.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/DemoPatternNotes.h"
#include "tests/support/HostTransport.h"

// Transports that real hosts produce: tempo ramps and starts off the 1/1920-beat
// grid in hosts that round their position, count-ins through a wrapper that
// holds negative sample positions at 0, and very short loops at zero.

namespace
{
constexpr double samplesPerBeatAt120 = 24000.0; // at 48 kHz

using namespace hostPresets;

struct Shape
{
    const char* name;
    RollingTransport transport;
    BlockSizes blocks;
};

RollingTransport steady (double startPpq, double bpm = 120.0, double sampleRate = 48000.0)
{
    return {sampleRate, startPpq, bpm, {}};
}

RollingTransport ramp (double startPpq, double fromBpm, double toBpm, double beats,
                       double sampleRate = 48000.0)
{
    // A linear ramp in time covers its beats at the mean of its two tempi.
    const auto seconds = beats * 60.0 / ((fromBpm + toBpm) / 2.0);
    return {sampleRate, startPpq, fromBpm, {{0, toBpm, std::llround (seconds * sampleRate)}}};
}

const BlockSizes oddBlocks{{256, 333, 97, 512, 1, 1024, 64, 479}};

/** Starts off the grid and ramps, in a host that rounds its position (VST3 in
    Ardour), with a count-in where the sample position is held at 0. */
const std::vector<Shape> roundedShapes{
    {"steady from 0", steady (0.0), {{256}}},
    {"steady from +1.37 beats", steady (1.37), {{256}}},
    {"steady from +1.37 beats, odd blocks", steady (1.37), oddBlocks},
    {"count-in from -1.37 beats", steady (-1.37), {{256}}},
    {"count-in from -3.37 beats, odd blocks", steady (-3.37), oddBlocks},
    {"steady from +1.37 beats at 96 kHz", steady (1.37, 120.0, 96000.0), {{256}}},
    {"count-in from -0.77 beats at 60 bpm and 44.1 kHz", steady (-0.77, 60.0, 44100.0), {{512}}},
    {"ramp from 100 to 140 bpm over 7.2 beats", ramp (0.0, 100.0, 140.0, 7.2), {{256}}},
    {"ramp from 140 to 100 bpm over 7.2 beats, odd blocks", ramp (0.5, 140.0, 100.0, 7.2), oddBlocks},
    {"count-in from -4 beats ramping from 90 to 150 bpm", ramp (-4.0, 90.0, 150.0, 4.0), {{256}}},
    {"count-in from -4 beats ramping from 90 to 150 bpm, odd blocks", ramp (-4.0, 90.0, 150.0, 4.0),
     oddBlocks},
    // The last block before zero starts so close to it that its position rounds to 0.
    {"count-in whose last block starts 1 sample before zero",
     steady (-(256.0 * 94 + 1) / samplesPerBeatAt120),
     {{256}}},
    {"count-in whose last block starts 4 samples before zero",
     steady (-(256.0 * 94 + 4) / samplesPerBeatAt120),
     {{256}}},
    {"count-in whose last block starts 6 samples before zero",
     steady (-(256.0 * 94 + 6) / samplesPerBeatAt120),
     {{256}}},
};

} // namespace

TEST (HostTransportShapes, RoundedReportsFollowTheTrueRunWithoutABreak)
{
    for (const auto& shape : roundedShapes)
    {
        SCOPED_TRACE (shape.name);
        const auto& transport = shape.transport;
        const auto quartersPerSample = [&] (double bpm) { return bpm / (60.0 * transport.sampleRate); };
        HostPositionTracker tracker;
        std::optional<BlockPosition> previous;
        int previousSize = 0;
        int64_t sample = 0;
        for (size_t block = 0; sample < static_cast<int64_t> (12.0 * transport.samplesPerQuarterAt (0.0));
             ++block)
        {
            const auto position = tracker.update (roundingHostThroughVst3.reportAt (transport, sample),
                                                  transport.sampleRate, shape.blocks[block]);
            ASSERT_TRUE (position.playing && position.positionKnown) << sample;

            // One unbroken run: each block starts where the last one, at the
            // tempo it ran at, ended.
            if (previous)
            {
                ASSERT_NEAR (position.ppq, previous->ppq + previousSize * quartersPerSample (previous->bpm),
                             1.0e-9)
                    << sample;
                // Along a ramp the block runs at the ramp's tempo halfway through.
                const auto hostBpm = transport.bpmAt (static_cast<double> (sample));
                const auto rampOverBlock =
                    std::abs (transport.bpmAt (static_cast<double> (sample + shape.blocks[block])) - hostBpm);
                ASSERT_NEAR (position.bpm, hostBpm,
                             HostPositionTracker::maxNudge * hostBpm * (1.0 + 1.0e-9) + rampOverBlock)
                    << sample;
            }

            // Never further from the truth than the first report's rounding; a
            // steady run settles within a sample within its first beat, a ramp
            // stays within a few samples.
            const auto error = std::abs (position.ppq - transport.ppqAt (static_cast<double> (sample)));
            const auto oneSample = quartersPerSample (transport.bpmAt (static_cast<double> (sample)));
            EXPECT_LE (error, HostPositionTracker::roundingError + 1.0e-9) << sample;
            // (Along a ramp a rounded report pins the tempo's change over a block
            // down only to its grid step: on the steepest count-in ramp here, with
            // blocks of one sample and of 1024 in turn, a block ends up to 5
            // samples off.)
            if (static_cast<double> (sample) >= transport.samplesPerQuarterAt (0.0))
            {
                EXPECT_LE (error, (transport.ramps() ? 5.0 : 1.0) * oneSample) << sample;
            }

            previous = position;
            previousSize = shape.blocks[block];
            sample += previousSize;
        }
    }
}

TEST (HostTransportShapes, RoundingHostsPlayEveryStepOnceWhereTheTrueTempoPutsIt)
{
    for (const auto& shape : roundedShapes)
    {
        SCOPED_TRACE (shape.name);
        const auto& transport = shape.transport;
        const auto length = static_cast<int64_t> (12.0 * transport.samplesPerQuarterAt (0.0));
        const auto firstBeat = transport.samplesPerQuarterAt (0.0);

        TamborixAudioProcessor processor;
        const auto expected = demoNoteOnsOf (processor, transport, length);
        const auto noteOns =
            renderNoteOns (processor, transport, roundingHostThroughVst3, shape.blocks, length);

        // Within the first report's rounding at first (half a 1/1920 beat), then
        // within a sample of the grid (a little more along a ramp, where each
        // block runs at its starting tempo).
        const auto halfGridStep = HostPositionTracker::roundingError * transport.samplesPerQuarterAt (0.0);
        expectSameNotesWithin (noteOns, expected,
                               [&] (int64_t sample)
                               {
                                   if (static_cast<double> (sample) < firstBeat)
                                       return halfGridStep + 1.0;
                                   return transport.ramps() ? 3.0 : 1.0;
                               });
    }
}

TEST (HostTransportShapes, ExactHostsPlayTheSameShapesOnTheirExactSamples)
{
    // The same transports reported exactly: the reference the rounded ones are
    // held to, within the clock's own rounding and, along a ramp, the block-start
    // tempo it runs each block at.
    for (const auto& shape : roundedShapes)
    {
        SCOPED_TRACE (shape.name);
        const auto& transport = shape.transport;
        const auto length = static_cast<int64_t> (12.0 * transport.samplesPerQuarterAt (0.0));

        TamborixAudioProcessor processor;
        const auto expected = demoNoteOnsOf (processor, transport, length);
        const auto noteOns = renderNoteOns (processor, transport, exactHost, shape.blocks, length);
        expectSameNotesWithin (noteOns, expected, [&] (int64_t) { return transport.ramps() ? 3.0 : 1.0; });
    }
}

TEST (HostTransportShapes, ATempoStepWhereBlocksAreWholeGridStepsLongPlaysEachStepOnceOnItsSample)
{
    // Blocks a whole number of 1/1920 beats long put every position on the grid,
    // so an exact host looks like a rounding one until the tempo steps at a bar
    // line, where a block begins.
    struct Case
    {
        const char* name;
        RollingTransport transport;
        int blockSize;
    };
    const Case cases[] = {
        {"480 samples at 48 kHz, 100 to 120 bpm", {48000.0, 0.0, 100.0, {{480 * 480, 120.0}}}, 480},
        {"480 samples at 48 kHz, 100 to 125 bpm", {48000.0, 0.0, 100.0, {{480 * 480, 125.0}}}, 480},
        {"441 samples at 44.1 kHz, 100 to 150 bpm", {44100.0, 0.0, 100.0, {{441 * 480, 150.0}}}, 441},
        {"1000 samples at 48 kHz, 120 to 135 bpm", {48000.0, 0.0, 120.0, {{1000 * 192, 135.0}}}, 1000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto length = c.transport.firstSampleAtOrAfter (16.0);
        const auto halfGridStep = HostPositionTracker::roundingError * c.transport.samplesPerQuarterAt (0.0);
        for (const auto& [host, tolerance] :
             {std::pair (exactHost, 1.0), std::pair (roundingHost, 1.0 + halfGridStep)})
        {
            TamborixAudioProcessor processor;
            const auto expected = demoNoteOnsOf (processor, c.transport, length);
            const auto noteOns = renderNoteOns (processor, c.transport, host, {{c.blockSize}}, length);
            expectSameNotesWithin (noteOns, expected,
                                   [tolerance = tolerance] (int64_t) { return tolerance; });
        }
    }
}

TEST (HostTransportShapes, TemposAndPositionsBeyondReasonAreNotTaken)
{
    // Such values would take the clock's arithmetic out of any range.
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::optional<double> bpm;
        std::optional<int64_t> sample;
        std::optional<double> ppq;
        bool playing;
        double ppqTaken;
    };
    const Case cases[] = {
        {"tempo not a number", notANumber, 0, 0.0, false, 0.0},
        {"infinite tempo", infinity, 0, 0.0, false, 0.0},
        {"tempo of 1e300", 1.0e300, 0, 0.0, false, 0.0},
        {"position not a number, sample position given", 120.0, 24000, notANumber, true, 1.0},
        {"infinite position, sample position given", 120.0, 24000, infinity, true, 1.0},
        {"position of -1e300, sample position given", 120.0, 24000, -1.0e300, true, 1.0},
        {"position not a number, nothing else", 120.0, std::nullopt, notANumber, false, 0.0},
        {"sample position far beyond any run", 120.0, std::numeric_limits<int64_t>::max(), std::nullopt,
         false, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostPositionTracker tracker;
        const auto position = tracker.update (hostReport (true, c.bpm, c.sample, c.ppq), 48000.0, 256);
        EXPECT_EQ (position.playing, c.playing);
        if (c.playing)
        {
            EXPECT_EQ (position.ppq, c.ppqTaken);
        }

        // ...and through the processor, whose arithmetic the sanitizer build watches.
        TamborixAudioProcessor processor;
        BlockRenderer renderer (processor);
        renderer.playHead.position = hostReport (true, c.bpm, c.sample, c.ppq);
        renderer.renderBlock (256);
        EXPECT_EQ (processor.displayStep.load(), c.playing ? 4 : -1);
    }
}

TEST (HostTransportShapes, ASamplesOnlyCountInPlaysNothingUntilItsPositionIsKnown)
{
    // No quarter notes, and the count-in's negative sample positions held at 0
    // block after block: only the first held block may play. The first block past
    // zero is a locate, and from there every step is on its sample.
    const Shape cases[] = {
        {"4 beats at 120 bpm", steady (-4.0), {{256}}},
        {"1.37 beats at 120 bpm, odd blocks", steady (-1.37), oddBlocks},
        {"2 beats at 90 bpm, 44.1 kHz", steady (-2.0, 90.0, 44100.0), {{512}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& transport = c.transport;
        const auto zeroSample = transport.firstSampleAtOrAfter (0.0);
        const auto length = zeroSample + static_cast<int64_t> (8.0 * transport.samplesPerQuarterAt (0.0));

        TamborixAudioProcessor processor;
        BlockRenderer renderer (processor, transport.sampleRate);
        std::vector<RenderedEvent> countIn;
        std::vector<RenderedEvent> afterZero;
        int64_t firstBlockPastZero = -1;
        std::vector<RenderedEvent> firstBlockNotes;
        for (size_t block = 0; renderer.samplePosition < length; ++block)
        {
            const auto blockStart = renderer.samplePosition;
            renderer.playHead.position = samplesOnlyHostThroughVst3.reportAt (transport, blockStart);
            const auto size = static_cast<int> (std::min<int64_t> (c.blocks[block], length - blockStart));
            const auto noteOns = noteOnsOf (renderer.renderBlock (size));
            if (block == 0)
                firstBlockNotes = noteOns;
            if (blockStart <= zeroSample)
                countIn.insert (countIn.end(), noteOns.begin(), noteOns.end());
            else
            {
                if (firstBlockPastZero < 0)
                    firstBlockPastZero = blockStart;
                afterZero.insert (afterZero.end(), noteOns.begin(), noteOns.end());
            }
        }

        // The first block cannot tell a held 0 from a start at 0; nothing after it
        // plays before zero.
        EXPECT_EQ (countIn, firstBlockNotes);
        for (const auto& noteOn : countIn)
            EXPECT_EQ (noteOn.sample, 0);

        // Past zero: the step under the located position at once, then each step at
        // its own sample.
        const auto expected = demoNoteOnsOf (processor, transport, length);
        std::vector<RenderedEvent> expectedAfterZero;
        for (const auto& noteOn : expected)
            if (noteOn.sample >= zeroSample)
                expectedAfterZero.push_back (
                    noteOn.sample < firstBlockPastZero
                        ? RenderedEvent::noteOn (firstBlockPastZero, noteOn.note, 100)
                        : noteOn);
        expectSameNotesWithin (sortedEvents (afterZero), sortedEvents (expectedAfterZero),
                               [] (int64_t) { return 1.0; });
    }
}

TEST (HostTransportShapes, AOneBlockLoopAtZeroReplaysItsFirstStepEveryPass)
{
    // A host looping one block at the timeline's start reports sample 0 and
    // quarter note 0 every time: its own word, a jump back every pass, even when
    // the block is shorter than a 1/1920 beat.
    struct Case
    {
        const char* name;
        double sampleRate;
        double bpm;
        int blockSize;
        HostReporting host;
    };
    const Case cases[] = {
        {"8 samples at 48 kHz and 120 bpm, rounded", 48000.0, 120.0, 8, roundingHostThroughVst3},
        {"32 samples at 96 kHz and 60 bpm, rounded", 96000.0, 60.0, 32, roundingHostThroughVst3},
        {"8 samples at 48 kHz and 120 bpm, exact", 48000.0, 120.0, 8, exactHost},
        {"64 samples at 48 kHz and 120 bpm, rounded", 48000.0, 120.0, 64, roundingHost},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TamborixAudioProcessor processor;
        const auto stepZero = demoNoteOnsOf (processor, steady (0.0, c.bpm, c.sampleRate), 1);
        ASSERT_FALSE (stepZero.empty());

        BlockRenderer renderer (processor, c.sampleRate);
        for (int pass = 0; pass < 16; ++pass)
        {
            renderer.playHead.position = c.host.reportAt (steady (0.0, c.bpm, c.sampleRate), 0);
            const auto passStart = renderer.samplePosition;
            auto expected = stepZero;
            for (auto& noteOn : expected)
                noteOn.sample = passStart;
            EXPECT_EQ (sortedEvents (noteOnsOf (renderer.renderBlock (c.blockSize))), expected)
                << "pass " << pass;
        }
    }
}

TEST (HostTransportShapes, AReportAtZeroIsHeldOnlyBehindANegativePosition)
{
    // After a block from sample 0, a report of sample 0 again continues the run
    // only when its quarter notes are negative (a count-in clamped to 0).
    struct Case
    {
        const char* name;
        double secondPpq;
        bool continues;
    };
    const auto blockLength = 8.0 / samplesPerBeatAt120;
    const Case cases[] = {
        {"quarter note 0: the host went back to the start", 0.0, false},
        {"a negative quarter note one block on: a held count-in",
         std::round ((-1.0 + blockLength) * 1920.0) / 1920.0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostPositionTracker tracker;
        const auto first = c.continues ? -1.0 : 0.0;
        tracker.update (hostReport (true, 120.0, 0, first), 48000.0, 8);
        const auto second = tracker.update (hostReport (true, 120.0, 0, c.secondPpq), 48000.0, 8);
        EXPECT_NEAR (second.ppq, c.continues ? first + blockLength : c.secondPpq, 1.0e-12);
    }
}
