#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/HostPositionTracker.h"
#include "engine/TamborixAudioProcessor.h"
#include "tests/support/DemoPatternNotes.h"
#include "tests/support/HostTransport.h"

// Tempo maps that are more than one constant tempo, as musicians build them in
// a host: steps and ramps, changes that fall inside a block, hosts that round
// their position, and hosts that report a ramp's starting tempo for the whole
// ramp while their position follows it.

namespace
{
/** Builds a tempo map in quarter notes, the way a host's tempo map is drawn. */
class TempoMapBuilder
{
public:
    explicit TempoMapBuilder (double bpm, double sampleRate = 48000.0) : transport{sampleRate, 0.0, bpm, {}}
    {
    }

    /** The tempo steps to bpm at a quarter note. */
    TempoMapBuilder& stepAt (double ppq, double bpm)
    {
        transport.changes.push_back ({transport.firstSampleAtOrAfter (ppq), bpm, 0});
        return *this;
    }

    /** The tempo ramps linearly in time from what it is at one quarter note to
        bpm at another (covering the ramp's beats at the mean of its two ends). */
    TempoMapBuilder& rampBetween (double fromPpq, double toPpq, double bpm)
    {
        const auto from = transport.firstSampleAtOrAfter (fromPpq);
        const auto meanBpm = (transport.bpmAt (static_cast<double> (from)) + bpm) / 2.0;
        const auto samples = std::llround ((toPpq - fromPpq) * 60.0 * transport.sampleRate / meanBpm);
        transport.changes.push_back ({from, bpm, samples});
        return *this;
    }

    RollingTransport transport;
};

struct TempoMapCase
{
    const char* name;
    RollingTransport transport;
    BlockSizes blocks;
    double quarters; // how far it plays
};

const BlockSizes varyingBlocks{{256, 1024, 333, 2048, 97, 512, 1500, 64}};

std::vector<TempoMapCase> tempoMaps()
{
    const auto steps = TempoMapBuilder (120.0).stepAt (4.0, 90.0).stepAt (8.0, 150.0).transport;
    const auto stepsOffTheBeat = TempoMapBuilder (120.0).stepAt (4.13, 90.0).stepAt (8.61, 150.0).transport;
    const auto gentleRamp = TempoMapBuilder (100.0).rampBetween (4.0, 20.0, 140.0).transport;
    return {
        {"steps 120, 90 at 4, 150 at 8; 1024", steps, {{1024}}, 14.0},
        {"steps 120, 90 at 4.13, 150 at 8.61; 256", stepsOffTheBeat, {{256}}, 14.0},
        {"steps 120, 90 at 4.13, 150 at 8.61; varying blocks", stepsOffTheBeat, varyingBlocks, 14.0},
        {"step 240 to 60 at 8.37; 2048",
         TempoMapBuilder (240.0).stepAt (8.37, 60.0).transport,
         {{2048}},
         14.0},
        {"step 240 to 60 at 8.37; varying blocks", TempoMapBuilder (240.0).stepAt (8.37, 60.0).transport,
         varyingBlocks, 14.0},
        {"step 60 to 240 at 3.37; 2048",
         TempoMapBuilder (60.0).stepAt (3.37, 240.0).transport,
         {{2048}},
         14.0},
        {"step 60 to 240 at 3.37; varying blocks", TempoMapBuilder (60.0).stepAt (3.37, 240.0).transport,
         varyingBlocks, 14.0},
        {"ramp 100 to 140 from 4 to 20; 256", gentleRamp, {{256}}, 24.0},
        {"ramp 100 to 140 from 4 to 20; 1024", gentleRamp, {{1024}}, 24.0},
        {"ramp 100 to 140 from 4 to 20; varying blocks", gentleRamp, varyingBlocks, 24.0},
        {"ramp 160 to 80 from 2 to 14; 1024",
         TempoMapBuilder (160.0).rampBetween (2.0, 14.0, 80.0).transport,
         {{1024}},
         18.0},
        {"ramp 120 to 240 from 2 to 14 at 96 kHz; 64",
         TempoMapBuilder (120.0, 96000.0).rampBetween (2.0, 14.0, 240.0).transport,
         {{64}},
         18.0},
        {"ramp 40 to 90 from 1 to 9 at 44.1 kHz; 2048",
         TempoMapBuilder (40.0, 44100.0).rampBetween (1.0, 9.0, 90.0).transport,
         {{2048}},
         12.0},
        {"ramp 60 to 240 over 8 quarters; 2048",
         TempoMapBuilder (60.0).rampBetween (1.0, 9.0, 240.0).transport,
         {{2048}},
         14.0},
        {"ramp 100 to 140 then a step to 90; 512",
         TempoMapBuilder (100.0).rampBetween (2.0, 6.0, 140.0).stepAt (8.5, 90.0).transport,
         {{512}},
         12.0},
    };
}

struct Host
{
    const char* name;
    HostReporting reporting;
};

const Host exactHost{"exact", hostPresets::exactHost};
const Host roundingHost{"rounding", hostPresets::roundingHost};
const Host exactHostWithRampStartTempo{"exact, a ramp's starting tempo",
                                       hostPresets::exactHostWithRampStartTempo};
const Host roundingHostWithRampStartTempo{"rounding, a ramp's starting tempo",
                                          hostPresets::roundingHostWithRampStartTempo};
const Host barAndBeatHostWithRampStartTempo{"bar and beat rounded, a ramp's starting tempo",
                                            hostPresets::barAndBeatHostWithRampStartTempo};

/** Where a step that the map puts at stepSample plays when a tempo step inside
    an earlier part of its block overtook it: nothing could tell the clock of that
    change before the next block, so it plays where the old tempo puts it, at the
    first sample at or after its position going on from the change at the old
    tempo, when that lies within the block. Elsewhere it plays where the map puts
    it. */
int64_t whereTheOldTempoPlays (const TempoMapCase& c, int64_t stepSample)
{
    const auto& transport = c.transport;
    for (const auto& change : transport.changes)
    {
        int64_t blockStart = 0;
        size_t block = 0;
        for (; blockStart + c.blocks[block] <= change.atSample; ++block)
            blockStart += c.blocks[block];
        if (change.rampSamples > 0 || blockStart == change.atSample)
            continue;
        const auto blockEnd = blockStart + c.blocks[block];

        const auto atChange = static_cast<double> (change.atSample);
        const auto oldRate = transport.bpmAt (atChange - 1.0) / (60.0 * transport.sampleRate);
        // The step's own position, which its first sample reaches.
        const auto stepPpq = std::floor (4.0 * transport.ppqAt (static_cast<double> (stepSample))) / 4.0;
        const auto played =
            static_cast<int64_t> (std::ceil (atChange + (stepPpq - transport.ppqAt (atChange)) / oldRate));
        if (stepPpq > transport.ppqAt (atChange) && played < blockEnd)
            return played;
    }
    return stepSample;
}

/** The demo pattern's note-ons where the map puts them, or where the old tempo
    plays them when a tempo step inside their block overtook them. */
std::vector<RenderedEvent> expectedNoteOns (const TamborixAudioProcessor& processor, const TempoMapCase& c,
                                            int64_t length)
{
    auto expected = demoNoteOnsOf (processor, c.transport, length);
    for (auto& noteOn : expected)
        noteOn.sample = whereTheOldTempoPlays (c, noteOn.sample);
    return sortedEvents (expected);
}

/** Every step of the demo pattern once, each within the tolerance of where it
    is expected, as the host reports the map (or as the report gives it, when
    there is one). */
template <typename Tolerance>
void expectEveryStepOnceWithin (const TempoMapCase& c, const Host& host, Tolerance tolerance,
                                const BlockReport& report = {})
{
    SCOPED_TRACE (std::string (c.name) + ", " + host.name);
    TamborixAudioProcessor processor;
    // Half a sixteenth on, so that no step lies at the end.
    const auto length = c.transport.firstSampleAtOrAfter (c.quarters + 0.125);
    const auto noteOns = report
                             ? renderNoteOns (processor, c.transport.sampleRate, report, c.blocks, 0, length)
                             : renderNoteOns (processor, c.transport, host.reporting, c.blocks, length);
    expectSameNotesWithin (noteOns, expectedNoteOns (processor, c, length),
                           [&] (int64_t sample) { return tolerance (c, sample); });
}
} // namespace

/** Within a few samples, or within the host's own rounding where that is more:
    right after a change the true position is only known to lie within half a
    1/1920 beat of a report, and ours may lie at the other side of that. */
double fewSamplesOrRounding (const TempoMapCase& c, int64_t sample)
{
    return std::max (5.0, 2.0 * HostPositionTracker::roundingError *
                              c.transport.samplesPerQuarterAt (static_cast<double> (sample)));
}

TEST (HostTempoMaps, HostsThatReportTheirTempoPlayEveryStepOnceWhereTheMapPutsIt)
{
    // The clock runs each block at one tempo (along a ramp, the one it reaches
    // halfway through the block), so a steep ramp in long blocks leaves a note a
    // few samples off; a change inside a block is followed from the next block on
    // without a step replayed or skipped, and right after it a rounded position
    // is only known to the host's rounding.
    for (const auto& c : tempoMaps())
    {
        expectEveryStepOnceWithin (c, exactHost, [] (const TempoMapCase&, int64_t) { return 5.0; });
        expectEveryStepOnceWithin (c, roundingHost, fewSamplesOrRounding);
    }
}

TEST (HostTempoMaps, PositionsSetTheTempoWhereTheHostReportsARampsStartingTempo)
{
    // Exact positions show the ramp at once; rounded ones only over a stretch of
    // reports, so their notes stay within the host's own rounding of the truth
    // (half a 1/1920 beat) while a ramp begins, and close to it after.
    for (const auto& c : tempoMaps())
    {
        expectEveryStepOnceWithin (c, exactHostWithRampStartTempo,
                                   [] (const TempoMapCase&, int64_t) { return 5.0; });
        for (const auto& host : {roundingHostWithRampStartTempo, barAndBeatHostWithRampStartTempo})
            expectEveryStepOnceWithin (c, host, fewSamplesOrRounding);
    }
}

TEST (HostTempoMaps, AStaleTempoGivesWayToTheOneThePositionsShowWithoutABreakInTheRun)
{
    // At the tracker: through a ramp reported by its starting tempo, every block
    // continues the run. Exact positions give the ramp's own tempo (halfway
    // through each block); rounded ones keep our position within the host's
    // rounding of the truth, where the reported tempo would leave it beats behind.
    struct Case
    {
        const char* name;
        HostReporting host;
        bool exact;
    };
    const Case cases[] = {
        {"exact positions", exactHostWithRampStartTempo.reporting, true},
        {"positions rounded to 1/1920 beat", roundingHostWithRampStartTempo.reporting, false},
        {"bar and beat rounded, the beat in single precision", barAndBeatHostWithRampStartTempo.reporting,
         false},
    };
    const auto transport = TempoMapBuilder (100.0).rampBetween (4.0, 20.0, 140.0).transport;
    const auto rampStart = transport.firstSampleAtOrAfter (4.0);
    constexpr int blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostPositionTracker tracker;
        for (int64_t sample = 0; sample < transport.firstSampleAtOrAfter (24.0); sample += blockSize)
        {
            const auto position =
                tracker.update (c.host.reportAt (transport, sample), transport.sampleRate, blockSize);
            ASSERT_TRUE (position.playing);
            EXPECT_EQ (position.continuesRun, sample > 0) << sample;

            const auto at = static_cast<double> (sample);
            if (c.exact)
            {
                EXPECT_NEAR (position.ppq, transport.ppqAt (at), 1.0e-9) << sample;
                if (sample > rampStart + 2 * blockSize)
                {
                    EXPECT_NEAR (position.bpm, transport.bpmAt (at + blockSize / 2.0), 0.01) << sample;
                }
            }
            else
            {
                EXPECT_NEAR (position.ppq, transport.ppqAt (at), 2.0 * HostPositionTracker::roundingError)
                    << sample;
            }
        }
    }
}

TEST (HostTempoMaps, PositionsFromBarAndBeatAreTakenAsTheHostsRoundedPositions)
{
    // JUCE's LV2 wrapper puts the quarter notes together from the bar and the
    // beat within it, which the host sends in single precision: such positions lie
    // a hair off the 1/1920-beat grid, yet they are one rounded run that settles
    // onto the true position, not an exact host's word taken block by block.
    const auto transport = TempoMapBuilder (120.0).transport;
    HostPositionTracker tracker;
    const auto oneSample = 120.0 / (60.0 * transport.sampleRate);
    std::optional<BlockPosition> previous;
    for (int64_t sample = 0; sample < 20 * 48000; sample += 333)
    {
        const auto position = tracker.update (
            barAndBeatHostWithRampStartTempo.reporting.reportAt (transport, sample), 48000.0, 333);
        if (previous)
        {
            ASSERT_NEAR (position.ppq, previous->ppq + 333 * previous->bpm / (60.0 * 48000.0), 1.0e-9)
                << sample;
        }
        if (sample > 48000)
        {
            EXPECT_NEAR (position.ppq, transport.ppqAt (static_cast<double> (sample)), oneSample) << sample;
        }
        previous = position;
    }
}

TEST (HostTempoMaps, HostsWithoutAPositionAdvanceByEachBlocksOwnTempo)
{
    // Only a sample position and a tempo: while the sample count runs on, a tempo
    // change moves nothing already reached, and from where it happens on the steps
    // follow the new tempo. (A change inside a block shows only at the next block,
    // and the position keeps what that block ran too far or too short.)
    const auto transport = TempoMapBuilder (120.0).stepAt (4.0, 90.0).stepAt (8.0, 150.0).transport;
    for (const auto blockSize : {1000, 500})
    {
        SCOPED_TRACE (blockSize);
        // Both steps fall on block starts.
        ASSERT_EQ (transport.changes[0].atSample % blockSize, 0);
        ASSERT_EQ (transport.changes[1].atSample % blockSize, 0);
        TamborixAudioProcessor processor;
        const auto length = transport.firstSampleAtOrAfter (14.125);
        const auto expected = demoNoteOnsOf (processor, transport, length);
        const auto noteOns =
            renderNoteOns (processor, transport, hostPresets::samplesOnlyHost, {{blockSize}}, length);
        expectSameNotesWithin (noteOns, expected, [] (int64_t) { return 1.0; });
    }
}

TEST (HostTempoMaps, BarAndBeatInAnyMeterIsOneRoundedRun)
{
    // A host that gives bar and beat rounds the beat within the bar to 1/1920 of
    // the meter's beat: in 6/8 a finer grid of quarter notes than 1/1920, in 2/2 a
    // coarser one. A host that gives quarter notes rounds those whatever the
    // meter. Each is one rounded run, every step once, within its own rounding.
    struct Meter
    {
        Host host;
        double gridError; // quarter notes
    };
    const auto& barAndBeat = hostPresets::barAndBeatHostWithRampStartTempo;
    const Meter meters[] = {
        {{"bar and beat in 6/8", barAndBeat.inMeter (6, 8)}, HostPositionTracker::roundingError},
        {{"bar and beat in 2/2", barAndBeat.inMeter (2, 2)}, 2.0 * HostPositionTracker::roundingError},
        {{"bar and beat in 7/16", barAndBeat.inMeter (7, 16)}, HostPositionTracker::roundingError},
        {{"quarter notes rounded, in 6/8", hostPresets::roundingHostWithRampStartTempo.inMeter (6, 8)},
         HostPositionTracker::roundingError},
    };

    for (const auto& c : tempoMaps())
    {
        if (c.transport.sampleRate != 48000.0)
            continue;
        for (const auto& meter : meters)
            expectEveryStepOnceWithin (
                c, meter.host,
                [&] (const TempoMapCase&, int64_t sample)
                {
                    return std::max (5.0, 2.0 * meter.gridError *
                                              c.transport.samplesPerQuarterAt (static_cast<double> (sample)));
                });
    }
}

TEST (HostTempoMaps, HostsThatReportOnlyTheirChangesKeepEveryStep)
{
    // A host that sends its position and tempo only when the transport starts and
    // when the tempo has changed (at the first block after the change): between
    // reports the transport runs on by itself at the last tempo, and a report after
    // a silent stretch takes its new tempo at its word rather than measuring one
    // across the stretch.
    const TempoMapCase cases[] = {
        {"small steps",
         TempoMapBuilder (120.0).stepAt (4.0, 122.0).stepAt (8.0, 124.0).transport,
         {{1000}},
         14.0},
        {"large steps",
         TempoMapBuilder (120.0).stepAt (4.0, 90.0).stepAt (8.0, 150.0).transport,
         {{1000}},
         14.0},
        {"steps off the beat, varying blocks",
         TempoMapBuilder (120.0).stepAt (4.13, 90.0).stepAt (8.61, 150.0).transport, varyingBlocks, 14.0},
    };
    for (const auto& c : cases)
    {
        for (const auto& host : {exactHost, roundingHost})
        {
            int64_t lastReported = 0;
            const auto onlyAtChanges = [&] (int64_t sample, size_t block)
            {
                const auto& changes = c.transport.changes;
                const auto changedSince = [&] (const TempoChange& change)
                { return change.atSample > lastReported && change.atSample <= sample; };
                if (block != 0 && std::none_of (changes.begin(), changes.end(), changedSince))
                    return juce::Optional<juce::AudioPlayHead::PositionInfo>();
                lastReported = sample;
                return host.reporting.reportAt (c.transport, sample);
            };
            expectEveryStepOnceWithin (c, host, fewSamplesOrRounding, onlyAtChanges);
        }
    }
}

TEST (HostTempoMaps, ALocateWhileTheSampleCountRunsOnIsStillAJump)
{
    // Nothing that continues a run may take a real locate along: not a run whose
    // tempo is measured from its positions, not a long block after a one-sample
    // one (a line through two reports that close says nothing of a long block).
    struct Case
    {
        const char* name;
        HostReporting host;
        BlockSizes blocks;
    };
    const Case cases[] = {
        {"rounding, steady blocks", roundingHost.reporting, {{512}}},
        {"rounding, a one-sample block before", roundingHost.reporting, {{256, 1, 1024}}},
        {"rounding, a ramp's starting tempo", roundingHostWithRampStartTempo.reporting, {{512}}},
        {"exact, a ramp's starting tempo", exactHostWithRampStartTempo.reporting, {{512}}},
    };
    const auto transport = TempoMapBuilder (100.0).rampBetween (1.0, 9.0, 140.0).transport;

    for (const auto& c : cases)
    {
        for (const auto locateBy : {0.3, -0.3, 1.0, -1.0})
        {
            SCOPED_TRACE (std::string (c.name) + ", by " + std::to_string (locateBy));
            HostPositionTracker tracker;
            int64_t sample = 0;
            size_t block = 0;
            // Well into the ramp, so that its tempo is measured by then.
            for (; sample < transport.firstSampleAtOrAfter (4.0); sample += c.blocks[block++])
                tracker.update (c.host.reportAt (transport, sample), transport.sampleRate, c.blocks[block]);
            for (; block % c.blocks.sizes.size() != 0; sample += c.blocks[block++])
                tracker.update (c.host.reportAt (transport, sample), transport.sampleRate, c.blocks[block]);

            auto located = c.host.reportAt (transport, sample);
            located->setPpqPosition (c.host.roundedAsReported (*located->getPpqPosition() + locateBy));
            const auto position = tracker.update (located, transport.sampleRate, c.blocks[block]);
            EXPECT_FALSE (position.continuesRun);
            EXPECT_NEAR (position.ppq, *located->getPpqPosition(), 1.0e-9);
        }
    }
}
