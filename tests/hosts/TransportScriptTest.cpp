/*
 * Checks the tempo map the scripted takes are built on, then the functions that turn a take into
 * expected steps, a tolerance and a per-leg log, and last the set of takes jackScenarios builds.
 * Every map uses one rate of 48 kHz and a few section lists declared once at the top. Most tests
 * walk a table of cases with structured bindings and tag each failure with the case's text, so the
 * row that broke is named.
 */
#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/hosts/TransportScript.h"

namespace
{
// 48 kHz keeps the worked numbers whole: at 90 a quarter is 32000 samples and at 100 it is 28800.
constexpr double rate = 48000.0;
constexpr Meter fourFour{4, 4};
constexpr Meter threeFour{3, 4};
constexpr Meter sixEight{6, 8};
constexpr Meter twoTwo{2, 2};

// At 120 quarters a minute and 48 kHz a quarter is 24000 samples.
const std::vector<TempoSection> steady120{{0.0, 120.0, fourFour}};
// Two bars of 4/4 up to quarter 8, then 3/4 at the same tempo, so bar 3 starts at sample 192000
// and bar 4 three quarters later at 264000.
const std::vector<TempoSection> threeFourFromBarThree{{0.0, 120.0, fourFour}, {8.0, 120.0, threeFour}};
// The tempo drops at quarter 8, sample 192000; after it each quarter takes 32000 samples.
const std::vector<TempoSection> slowerFromQuarterEight{{0.0, 120.0, fourFour}, {8.0, 90.0, fourFour}};
// 240 eighths and 60 halves a minute are both 120 quarters.
const std::vector<TempoSection> eighths240{{0.0, 240.0, sixEight}};
const std::vector<TempoSection> halves60{{0.0, 60.0, twoTwo}};

// One row: a map, and a quarter paired with the sample it must fall on, checked in both
// directions.
struct QuarterCase
{
    const char* what;
    std::vector<TempoSection> sections;
    double quarter;
    double sample;
};

// For the tempo step, quarters 0 to 8 take 8 × 24000 = 192000 samples and the two after, at 90,
// take 32000 each.
const QuarterCase quarterCases[] = {
    {"120 quarters a minute", steady120, 3.0, 72000.0},
    {"a meter change leaves the quarters running on", threeFourFromBarThree, 11.0, 264000.0},
    {"a tempo step", slowerFromQuarterEight, 10.0, 192000.0 + 2.0 * 32000.0},
    {"a tempo in eighths", eighths240, 3.0, 72000.0},
    {"a tempo in halves", halves60, 3.0, 72000.0},
    {"before the song's start the first tempo holds", slowerFromQuarterEight, -1.0, -24000.0},
};

TEST (TempoMap, PutsEachQuarterWhereItsTempiSay)
{
    for (const auto& [what, sections, quarter, sample] : quarterCases)
    {
        const TempoMap map (rate, sections);
        // Checking both directions holds quarterAt to be the inverse of sampleAt, the quarter
        // before the song's start included.
        EXPECT_NEAR (map.sampleAt (quarter), sample, 1e-6) << what;
        EXPECT_NEAR (map.quarterAt (sample), quarter, 1e-9) << what;
    }
}

struct BarBeatTickCase
{
    const char* what;
    std::vector<TempoSection> sections;
    double sample;
    BarBeatTick position;
};

// Each row carries its own ticksPerBeat, and the test builds that row's map with it.
constexpr auto ticks = TempoMap::fineTicksPerBeat;
constexpr auto coarseTicks = TempoMap::commonTicksPerBeat;

// 36000 samples are a quarter and a half at 120, so beat 2 with 960000 ticks, half a beat of the
// fine count. At 240 eighths a minute an eighth is 12000 samples, so 48000 is four beats in, beat
// 5. At 60 halves a half is 48000 samples, so 72000 is beat 2 and half a beat.
const BarBeatTickCase barBeatTickCases[] = {
    {"half way through the second beat", steady120, 36000.0, {1, 2, 960000, ticks, 120.0, fourFour}},
    // At 100 a minute a beat is 28800 samples: one sample is 66.67 ticks.
    {"one sample on, the tick truncated", {{0.0, 100.0, fourFour}}, 1.0, {1, 1, 66, ticks, 100.0, fourFour}},
    {"the first bar of 3/4 after two bars of 4/4",
     threeFourFromBarThree,
     192000.0,
     {3, 1, 0, ticks, 120.0, threeFour}},
    {"the bar after it", threeFourFromBarThree, 264000.0, {4, 1, 0, ticks, 120.0, threeFour}},
    // 37 samples are 2.96 ticks of 1920 a beat.
    {"a coarse tick truncated", steady120, 37.0, {1, 1, 2, coarseTicks, 120.0, fourFour}},
    {"eighths counted as beats", eighths240, 48000.0, {1, 5, 0, ticks, 240.0, sixEight}},
    {"halves counted as beats", halves60, 72000.0, {1, 2, 960000, ticks, 60.0, twoTwo}},
};

TEST (TempoMap, WritesBarBeatAndTickAsJackCountsThem)
{
    for (const auto& [what, sections, sample, position] : barBeatTickCases)
    {
        const auto written = TempoMap (rate, sections, position.ticksPerBeat).barBeatTickAt (sample);
        // Bar, beat and tick are compared as a tuple first so a failure prints them plainly; the
        // struct's own equality then compares the rest.
        EXPECT_EQ (std::tuple (written.bar, written.beat, written.tick),
                   std::tuple (position.bar, position.beat, position.tick))
            << what;
        EXPECT_EQ (written, position) << what;
    }
}

TEST (TempoMap, CountsQuartersFromBarOneInTheMeterAtASample)
{
    const TempoMap map (rate, threeFourFromBarThree);
    // Before the change both counts agree; in 3/4, bar 4 is quarter 11 of the
    // song but quarter 9 of three bars of 3/4.
    EXPECT_NEAR (map.quartersInMeterAt (168000.0), 7.0, 1e-9);
    EXPECT_NEAR (map.quartersInMeterAt (264000.0), 9.0, 1e-9);
    // 72000 samples are six eighths at 240 a minute, yet the count reads 3: it counts quarters,
    // not the meter's beats.
    EXPECT_NEAR (TempoMap (rate, eighths240).quartersInMeterAt (72000.0), 3.0, 1e-9);
}

TEST (TempoMap, RefusesMapsNoHostWrites)
{
    // In order: no sections, a first section not at quarter 0, two sections at one quarter, a zero
    // tempo, a zero beat count and a zero beat unit.
    const std::vector<TempoSection> refused[] = {
        {},
        {{1.0, 120.0, fourFour}},
        {{0.0, 120.0, fourFour}, {8.0, 100.0, fourFour}, {8.0, 90.0, fourFour}},
        {{0.0, 0.0, fourFour}},
        {{0.0, 120.0, {0, 4}}},
        {{0.0, 120.0, {4, 0}}},
        {{0.0, 120.0, fourFour}, {7.0, 120.0, threeFour}}, // a meter change inside a bar
    };
    for (const auto& sections : refused)
        EXPECT_THROW (TempoMap (rate, sections), std::invalid_argument) << sections.size();
}

TEST (TransportScript, AllowsOneTickMoreWhereTheTicksAreCoarse)
{
    // At 80 a minute and 48 kHz a beat is 36000 samples: a tick of 1920 is 18.75.
    const std::vector<TempoSection> down{{0.0, 120.0, fourFour}, {4.0, 80.0, fourFour}};
    // The same sections with two tick counts, so only the tick size differs between the legs.
    const auto legWith = [&down] (double ticksPerBeat) {
        return TransportLeg{TransportLeg::Entry::start, 0, TempoMap (rate, down, ticksPerBeat), 480000};
    };
    // A fine tick spans well under a sample, so its floor adds nothing and only the 6 samples of
    // rounding remain; with 1920 ticks, 18.75 floors to 18.
    EXPECT_EQ (toleranceOf ({legWith (TempoMap::fineTicksPerBeat)}), 6);
    EXPECT_EQ (toleranceOf ({legWith (TempoMap::commonTicksPerBeat)}), 6 + 18);
    // A take with both kinds of leg gets the tolerance of its coarsest leg.
    EXPECT_EQ (toleranceOf ({legWith (TempoMap::fineTicksPerBeat), legWith (TempoMap::commonTicksPerBeat)}),
               6 + 18);
}

TEST (TempoMap, ListsWhereTheTempoOrMeterChanges)
{
    // The one change, at quarter 8, is listed at its sample.
    EXPECT_EQ (TempoMap (rate, slowerFromQuarterEight).changeSamples(), std::vector<double>{192000.0});
    EXPECT_TRUE (TempoMap (rate, steady120).changeSamples().empty());
}

// A leg of 480000 frames, ten seconds at 48 kHz, started at frame 0: long enough for every run
// below.
TransportLeg legOf (const std::vector<TempoSection>& sections)
{
    return {TransportLeg::Entry::start, 0, TempoMap (rate, sections), 480000};
}

// The steps in these rows fall evenly, so a row gives only where step 0 lies and the spacing; a
// sixteenth at 120 is 6000 samples.
struct RunCase
{
    const char* what;
    std::vector<TempoSection> sections;
    RunAnchor anchor;
    int64_t start;
    double samplesPerStep;
    double firstStepSample; // where step 0 of the run's count lies
};

// Counted from the song, run and song agree and step 0 is at sample 0; counted from bar 1 in 3/4
// the run stands two quarters behind the song, so step k lies at song quarter 2 + k / 4 and step 0
// at 48000.
const RunCase runCases[] = {
    {"a run from the start", steady120, RunAnchor::meterFromBarOne, 0, 6000.0, 0.0},
    {"a tempo in eighths", eighths240, RunAnchor::meterFromBarOne, 0, 6000.0, 0.0},
    // A locate to quarter 15.3 of the song, in the sixth bar of 3/4 counted from bar 1: quarter 13.3.
    {"past a meter change, counted from the song's start", threeFourFromBarThree, RunAnchor::songQuarters,
     367200, 6000.0, 0.0},
    {"past a meter change, counted from bar 1 in 3/4", threeFourFromBarThree, RunAnchor::meterFromBarOne,
     367200, 6000.0, 48000.0},
};

TEST (TransportScript, PutsARunsStepsWhereItsCountReachesThem)
{
    for (const auto& [what, sections, anchor, start, samplesPerStep, firstStepSample] : runCases)
    {
        // With 6000 samples a step, a run from 0 reaches 480000 exactly on step 80, so this end
        // checks that a step on end itself closes the list.
        constexpr int64_t end = 480000;
        const auto samples = stepSamplesOfRun (legOf (sections), anchor, start, end);
        ASSERT_FALSE (samples.empty()) << what;
        EXPECT_GE (samples.back(), end) << what;
        // The step before the last must still lie before end: the list stops at the first step at
        // or after it and no later.
        EXPECT_LT (samples[samples.size() - 2], end) << what;
        for (size_t step = 0; step < samples.size(); ++step)
            EXPECT_EQ (samples[step],
                       std::llround (firstStepSample + samplesPerStep * static_cast<double> (step)))
                << what << ", step " << step;
    }
}

TEST (TransportScript, StepsFollowTheTempoChangesOfTheMap)
{
    // Steps lie 6000 samples apart up to the change; step 32 is quarter 8, the change itself, and
    // step 33 lies a sixteenth at 90 later, 32000 / 4 = 8000 samples on.
    const auto samples =
        stepSamplesOfRun (legOf (slowerFromQuarterEight), RunAnchor::songQuarters, 0, 240000);
    // Asserted first so that the indices read below are in range.
    ASSERT_GE (samples.size(), 35u);
    EXPECT_EQ (samples[32], 192000);
    EXPECT_EQ (samples[33], 192000 + 8000);
}

// A ten-second leg at 120, then a map change to 100 while the sample count runs on, so one frame
// reads as two positions.
const TransportScript mapChangeAfterSilence{
    legOf (steady120),
    {TransportLeg::Entry::changeMap, 0, TempoMap (rate, {{0.0, 100.0, fourFour}}), 96000},
};

TEST (TransportScript, TellsWhichLegWroteAPosition)
{
    const auto& script = mapChangeAfterSilence;
    // Frame 240000 is quarter 10 at 120 but about 8.33 at 100, so the two legs write different
    // positions there.
    const auto first = script[0].map.barBeatTickAt (240000.0);
    const auto second = script[1].map.barBeatTickAt (240000.0);
    EXPECT_EQ (legWriting (script, 0, 240000, first), 0u);
    EXPECT_EQ (legWriting (script, 0, 240000, second), 1u);
    // Legs follow one another: a position of an earlier leg is not looked for.
    EXPECT_EQ (legWriting (script, 1, 240000, first), std::nullopt);
    // One sample later the first map writes a later tick, so the earlier position matches no leg
    // at that frame.
    EXPECT_EQ (legWriting (script, 0, 240001, first), std::nullopt);
}

TEST (TransportScript, LogsEachCycleInTheLegThatWroteIt)
{
    const auto& script = mapChangeAfterSilence;
    const auto at = [&script] (size_t leg, int64_t frame)
    { return script[leg].map.barBeatTickAt (static_cast<double> (frame)); };
    // Cycle 0 carries leg 0's position and cycle 1 leg 1's; cycle 2 carries a bar neither map
    // writes at frame 2048, so it raises a fault and stays in leg 1; cycle 3 is stopped, so its
    // missing position is not looked for.
    const std::vector<RecordedCycle> cycles{
        {{0, 1024, true}, at (0, 0), 0},
        {{1024, 1024, true}, at (1, 1024), 1},
        {{2048, 1024, true}, BarBeatTick{9, 1, 0, ticks, 120.0, fourFour}, 1},
        {{3072, 1024, false}, std::nullopt, 1},
    };
    // With firstEvent 0, 1, 1, 1, event 0 goes to cycle 0, cycles 1 and 2 get none, and event 1
    // goes to cycle 3, the last cycle taking every event from its index on.
    const std::vector<TimedMidi> events{{0, 0x99, 36, 100}, {3072, 0x89, 36, 0}};

    std::vector<std::string> faults;
    const auto log = transportLogOf (script, cycles, events, faults);
    EXPECT_EQ (faults, std::vector<std::string>{
                           "the cycle at frame 2048 carried a position no leg of the take writes there"});
    // Six entries: the four cycles, each event right after the cycle that holds it.
    ASSERT_EQ (log.size(), 6u);
    EXPECT_EQ (std::get<HostCycle> (log[0]).leg, 0u);
    EXPECT_EQ (std::get<TimedMidi> (log[1]).time, 0);
    EXPECT_EQ (std::get<HostCycle> (log[2]).leg, 1u);
    EXPECT_EQ (std::get<HostCycle> (log[3]).leg, 1u);
    EXPECT_EQ (std::get<HostCycle> (log[4]).leg, 1u);
    EXPECT_EQ (std::get<TimedMidi> (log[5]).time, 3072);
}

TEST (TransportScript, EveryTakeHasANameOfItsOwnAndBeginsWithAStart)
{
    // The coarse-tick takes repeat the from-the-start takes with a suffix, so a clash of names
    // between them would show here.
    std::set<std::string> names;
    for (const auto& take : jackScenarios (rate))
    {
        EXPECT_TRUE (names.insert (take.name).second) << take.name;
        ASSERT_FALSE (take.script.empty()) << take.name;
        EXPECT_EQ (take.script.front().entry, TransportLeg::Entry::start) << take.name;
        for (const auto& leg : take.script)
            EXPECT_GT (leg.rollFrames, 0) << take.name;
    }
}

TEST (TransportScript, EveryTakeChangesTempoAndMeterOnlyOnSteps)
{
    // A host that reports at the start of the next cycle cannot tell a plugin
    // of a change before a step later in the same cycle; on a step, the change
    // is known in time up to the next step, a sixteenth away.
    for (const auto sampleRate : {44100.0, 48000.0, 96000.0})
        for (const auto& take : jackScenarios (sampleRate))
            for (const auto& leg : take.script)
                for (const auto change : leg.map.changeSamples())
                {
                    // A change on a step lies on a whole number of sixteenths, so quarter times 4
                    // must be whole; jackScenarios lays out its maps anew for each rate, hence the
                    // three rates.
                    const auto steps = leg.map.quarterAt (change) * 4.0;
                    EXPECT_NEAR (steps, std::round (steps), 1e-9) << take.name << " at " << sampleRate;
                }
}
} // namespace
