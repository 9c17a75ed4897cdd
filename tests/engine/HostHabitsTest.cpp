#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/HostPositionTracker.h"
#include "engine/TamborixAudioProcessor.h"
#include "tests/support/DemoPatternNotes.h"
#include "tests/support/HostTransport.h"
#include "tests/support/Lv2HostReports.h"

// The habits of real hosts' LV2 time positions: Ardour's bar and beat (the
// beat's fraction in quarter notes, a report only where its own prediction
// fails), and a JACK timebase master's BBT through jalv (LV2's own counting, a
// report only when something changes), in meters whose beat is not a quarter,
// across meter changes, along ramps at short periods and through staircases
// whose steps fall inside blocks. The plugin should play what a host giving
// quarter notes every block would: the steps where the true position puts them.

namespace
{
RollingTransport steadyAt (double bpm, double sampleRate = 48000.0)
{
    return {sampleRate, 0.0, bpm, {}};
}

/** A ramp between two quarter notes, linear in time. */
RollingTransport rampBetween (double fromBpm, double toBpm, double fromPpq, double toPpq,
                              double sampleRate = 48000.0)
{
    RollingTransport transport{sampleRate, 0.0, fromBpm, {}};
    const auto samples = std::llround ((toPpq - fromPpq) * 60.0 * sampleRate / ((fromBpm + toBpm) / 2.0));
    transport.changes.push_back ({transport.firstSampleAtOrAfter (fromPpq), toBpm, samples});
    return transport;
}

/** Tempo steps every few hundred samples from one tempo to another, then held:
    a staircase whose steps fall inside blocks. */
RollingTransport staircase (double fromBpm, double toBpm, int steps, int64_t startSample, int64_t stepSamples)
{
    RollingTransport transport{48000.0, 0.0, fromBpm, {}};
    for (int step = 1; step <= steps; ++step)
        transport.changes.push_back (
            {startSample + step * stepSamples, fromBpm + (toBpm - fromBpm) * step / steps, 0});
    return transport;
}

const std::vector<MeterChange> fourFour{{0, 4, 4}};

struct HabitCase
{
    std::string name;
    RollingTransport transport;
    std::vector<MeterChange> meters;
    int blockSize;
    double quarters;
    /** Stretches, in quarter notes, where the host has not yet shown what the
        run needs (a ramp's first beats, while a host that reports once a beat
        sends its ramp's starting tempo): every step still plays once, within a
        32nd note. */
    std::vector<std::pair<double, double>> unseen = {};
};

/** Every step once, within a few samples or the host's own rounding to a 1/1920
    of its beat, whichever is more. The take is played twice through one
    plugin, and the second is judged: in a meter whose beat is not a quarter
    note, the first beat the plugin ever hears from a host may be read in the
    wrong convention (within a beat both read smoothly), and from then on the
    host's habit is known. */
void expectEveryStepOnce (const HabitCase& c, const std::function<BlockReport()>& makeHost)
{
    SCOPED_TRACE (c.name);
    TamborixAudioProcessor processor;
    const auto length = c.transport.firstSampleAtOrAfter (c.quarters + 0.125);
    const auto& transport = c.transport;
    renderNoteOns (processor, transport.sampleRate, makeHost(), {{c.blockSize}}, 0, length);
    renderNoteOns (
        processor, transport.sampleRate, [] (int64_t, size_t) { return hostReport (false, 120.0, 0, 0.0); },
        {{c.blockSize}}, 0, c.blockSize);
    const auto noteOns =
        renderNoteOns (processor, transport.sampleRate, makeHost(), {{c.blockSize}}, 0, length);
    expectSameNotesWithin (
        noteOns, demoNoteOnsOf (processor, transport, length),
        [&] (int64_t sample)
        {
            const auto samplesPerQuarter = transport.samplesPerQuarterAt (static_cast<double> (sample));
            const auto ppq = transport.ppqAt (static_cast<double> (sample));
            for (const auto& [from, to] : c.unseen)
                if (ppq >= from && ppq < to)
                    return samplesPerQuarter / 8.0;
            const auto tick = samplesPerQuarter / 1920.0 * std::max (1.0, 4.0 / c.meters.front().beatUnit);
            return std::max (6.0, tick + 1.0);
        });
}

BlockReport ardour (const HabitCase& c)
{
    auto writer = std::make_shared<ArdourLv2Writer> (c.transport, c.meters);
    const auto blockSize = c.blockSize;
    return [writer, blockSize] (int64_t sample, size_t) { return (*writer) (sample, blockSize); };
}

BlockReport jackMaster (const HabitCase& c)
{
    auto writer = std::make_shared<JackBbtThroughJalv> (c.transport, c.meters);
    const auto blockSize = c.blockSize;
    return [writer, blockSize] (int64_t sample, size_t) { return (*writer) (sample, blockSize); };
}
} // namespace

TEST (HostHabits, ArdoursBarAndBeatPlaysEveryStepOnceInEveryMeter)
{
    const std::vector<HabitCase> cases{
        {"6/8 at 120, 256", steadyAt (120.0), {{0, 6, 8}}, 256, 16.0},
        {"6/8 at 120, 1024", steadyAt (120.0), {{0, 6, 8}}, 1024, 16.0},
        {"7/8 at 120, 512", steadyAt (120.0), {{0, 7, 8}}, 512, 16.0},
        {"2/2 at 120, 128", steadyAt (120.0), {{0, 2, 2}}, 128, 16.0},
        {"2/2 at 90, 1024", steadyAt (90.0), {{0, 2, 2}}, 1024, 16.0},
        {"7/16 at 100, 333", steadyAt (100.0), {{0, 7, 16}}, 333, 12.0},
        {"4/4 to 3/4 at bar 3, 512", steadyAt (120.0), {{0, 4, 4}, {3, 3, 4}}, 512, 24.0},
        {"4/4 to 5/4 at bar 2, 1024", steadyAt (120.0), {{0, 4, 4}, {2, 5, 4}}, 1024, 24.0},
        {"5/4 to 4/4 at bar 2, 256", steadyAt (120.0), {{0, 5, 4}, {2, 4, 4}}, 256, 24.0},
        {"4/4 to 6/8 at bar 2 and back at bar 4, 512",
         steadyAt (120.0),
         {{0, 4, 4}, {2, 6, 8}, {4, 4, 4}},
         512,
         24.0},
    };
    for (const auto& c : cases)
        expectEveryStepOnce (c, [&] { return ardour (c); });
}

TEST (HostHabits, ArdoursRampsAreFollowedAtShortPeriods)
{
    // Ardour reports a ramp's starting tempo all through it, and at short
    // periods a position only once a beat: the positions set the tempo, from the
    // ramp's third beat on (its first step included). Before that nothing it
    // sends shows the ramp.
    const std::vector<HabitCase> cases{
        {"100 to 140 over quarters 4-20, 64",
         rampBetween (100.0, 140.0, 4.0, 20.0),
         fourFour,
         64,
         24.0,
         {{4.0, 6.25}}},
        {"100 to 140 over quarters 4-20, 128",
         rampBetween (100.0, 140.0, 4.0, 20.0),
         fourFour,
         128,
         24.0,
         {{4.0, 6.25}}},
        {"100 to 140 over quarters 4-20 at 96 kHz, 64",
         rampBetween (100.0, 140.0, 4.0, 20.0, 96000.0),
         fourFour,
         64,
         24.0,
         {{4.0, 6.25}}},
        {"40 to 60 over quarters 1-9 at 96 kHz, 64",
         rampBetween (40.0, 60.0, 1.0, 9.0, 96000.0),
         fourFour,
         64,
         12.0,
         {{1.0, 3.25}}},
        {"120 to 240 over quarters 1-8, 64",
         rampBetween (120.0, 240.0, 1.0, 8.0),
         fourFour,
         64,
         12.0,
         {{1.0, 3.25}}},
        {"60 to 200 over 8 quarters at 96 kHz, 2048", rampBetween (60.0, 200.0, 1.0, 9.0, 96000.0), fourFour,
         2048, 12.0},
        {"160 to 80 over quarters 2-10, 1024", rampBetween (160.0, 80.0, 2.0, 10.0), fourFour, 1024, 14.0},
        {"100 to 140 in 6/8, 256", rampBetween (100.0, 140.0, 3.0, 15.0), {{0, 6, 8}}, 256, 18.0},
    };
    for (const auto& c : cases)
        expectEveryStepOnce (c, [&] { return ardour (c); });
}

TEST (HostHabits, AJackMastersBbtThroughJalvPlaysEveryStepOnce)
{
    // Reports only when the transport starts or its tempo changes: in between
    // nothing has changed, so the last report's tempo holds.
    const std::vector<HabitCase> cases{
        {"4/4 at 120, 1024", steadyAt (120.0), fourFour, 1024, 16.0},
        {"6/8 at 240 eighths a minute, 1024", steadyAt (120.0), {{0, 6, 8}}, 1024, 16.0},
        {"2/2 at 60 halves a minute, 512", steadyAt (120.0), {{0, 2, 2}}, 512, 16.0},
        {"steps 120, 90 at 4, 150 at 8; 1024",
         []
         {
             auto t = steadyAt (120.0);
             t.changes = {{t.firstSampleAtOrAfter (4.0), 90.0, 0}};
             t.changes.push_back ({t.firstSampleAtOrAfter (8.0), 150.0, 0});
             return t;
         }(),
         fourFour, 1024, 14.0},
        {"a staircase up from 80 to 140, steps inside blocks, 1024", staircase (80.0, 140.0, 12, 48000, 300),
         fourFour, 1024, 40.0},
        {"a staircase down from 140 to 80, steps inside blocks, 256",
         staircase (140.0, 80.0, 12, 48000, 1111), fourFour, 256, 40.0},
        {"4/4 to 3/4 at quarter 8, a tempo step at quarter 13, 1024",
         []
         {
             auto t = steadyAt (120.0);
             t.changes = {{t.firstSampleAtOrAfter (13.0), 100.0, 0}};
             return t;
         }(),
         {{0, 4, 4}, {2, 3, 4}},
         1024,
         24.0},
    };
    for (const auto& c : cases)
        expectEveryStepOnce (c, [&] { return jackMaster (c); });
}

TEST (HostHabits, AfterASilenceAPositionTheTempoCannotExplainIsAJump)
{
    // A host that reports only changes went silent for ten seconds at 120 bpm,
    // then, its sample count running on, reports a position eight quarter notes
    // back (its tempo map changed): that is a jump, not a tempo ten seconds long.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    HostPositionTracker tracker;
    tracker.update (hostReport (true, 120.0, 0, 0.0), sampleRate, blockSize);
    int64_t sample = blockSize;
    for (; sample < 10 * 48000; sample += blockSize)
        ASSERT_TRUE (tracker.update ({}, sampleRate, blockSize).continuesRun);

    const auto expected = static_cast<double> (sample) * 120.0 / (60.0 * sampleRate);
    const auto position =
        tracker.update (hostReport (true, 120.0, sample, expected - 8.0), sampleRate, blockSize);
    EXPECT_FALSE (position.continuesRun);
    EXPECT_EQ (position.ppq, expected - 8.0);

    // The tempo after it is the one reported, not one made up of the jump.
    EXPECT_EQ (tracker.update ({}, sampleRate, blockSize).bpm, 120.0);
}

TEST (HostHabits, AStaircaseLeavesNoRampBehind)
{
    // After the last step, silence: the clock runs at the last reported tempo
    // and the position stays where the host's map puts it.
    const auto transport = staircase (80.0, 140.0, 12, 48000, 300);
    JackBbtThroughJalv host (transport, fourFour);
    HostPositionTracker tracker;
    constexpr int blockSize = 1024;
    BlockPosition position;
    int64_t sample = 0;
    for (; sample < 40 * 48000; sample += blockSize)
        position = tracker.update (host (sample, blockSize), transport.sampleRate, blockSize);
    EXPECT_EQ (position.bpm, 140.0);
    EXPECT_NEAR (position.ppq, transport.ppqAt (static_cast<double> (sample - blockSize)),
                 2.0 / transport.samplesPerQuarterAt (0.0) + 1.0 / 1920.0);
}

TEST (HostHabits, ValuesBeyondReasonAreNotAPosition)
{
    struct Case
    {
        const char* name;
        std::optional<int64_t> sample;
        double sampleRate;
    };
    const Case cases[] = {
        {"the most negative sample position", std::numeric_limits<int64_t>::min(), 48000.0},
        {"the largest sample position", std::numeric_limits<int64_t>::max(), 48000.0},
        {"a sample rate of 1e20", 0, 1.0e20},
        {"a sample rate that is not a number", 0, std::numeric_limits<double>::quiet_NaN()},
        {"an infinite sample rate", 0, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases)
    {
        HostPositionTracker tracker;
        const auto position =
            tracker.update (hostReport (true, 120.0, c.sample, std::nullopt), c.sampleRate, 512);
        EXPECT_FALSE (position.playing) << c.name;
    }
}
