#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/hosts/TransportLogCheck.h"

namespace
{
constexpr int64_t tolerance = 6;
constexpr int64_t gate = 1200;
constexpr int64_t cycleLength = 1024;
constexpr int firstNote = 36;

/** A tempo map whose sixteenths shorten after the first bar: 6000 samples, then 4000. */
std::vector<int64_t> stepSamples()
{
    std::vector<int64_t> samples;
    for (int64_t step = 0; step < 64; ++step)
        samples.push_back (step <= 16 ? step * 6000 : 96000 + (step - 16) * 4000);
    return samples;
}

/** A run of the transport, from its first sample to the one after its last. */
struct Roll
{
    int64_t start;
    int64_t end;
    bool stops = true; // false: the next run follows at once, as a loop or a locate while rolling may
    size_t leg = 0;    // the part of the take whose tempo map gives the run's positions
};

/** A MIDI message the plugin sent during a run (or in the stop after it). */
struct Sent
{
    size_t run;
    TimedMidi midi;
};

constexpr int noteOn = 0x99;
constexpr int noteOff = 0x89;

/** What a faultless plugin sends: every step a run plays, the step under its
    start at once, each note a gate long or up to the run's end. The last run
    plays each step k as step k + lastRunShift of the pattern. */
std::vector<Sent> faultlessPlay (const std::vector<Roll>& rolls, int64_t lastRunShift = 0)
{
    const auto steps = stepSamples();
    std::vector<Sent> sent;
    for (size_t run = 0; run < rolls.size(); ++run)
    {
        const auto shift = run + 1 == rolls.size() ? lastRunShift : 0;
        auto step = std::upper_bound (steps.begin(), steps.end(), rolls[run].start) - steps.begin() - 1;
        for (auto at = rolls[run].start; at < rolls[run].end; at = steps[static_cast<size_t> (++step)])
            for (int track = 0;
                 track < DemoPatternCheck::noteOnsAtStep (static_cast<int> ((step + shift) % 16)); ++track)
            {
                sent.push_back ({run, {at, noteOn, firstNote + track, 100}});
                sent.push_back ({run, {std::min (at + gate, rolls[run].end), noteOff, firstNote + track, 0}});
            }
    }
    return sent;
}

/** The log a logger after the plugin writes: each run in whole cycles from its
    start, then one stopped cycle, which carries what comes after the run. */
TransportLog logOf (const std::vector<Roll>& rolls, std::vector<Sent> sent)
{
    // At one sample, a note ends before the next one starts.
    std::stable_sort (sent.begin(), sent.end(),
                      [] (const Sent& a, const Sent& b)
                      {
                          return std::tuple (a.run, a.midi.time, a.midi.status == noteOn) <
                                 std::tuple (b.run, b.midi.time, b.midi.status == noteOn);
                      });
    TransportLog log;
    const auto addSent = [&] (size_t run, int64_t from, int64_t to)
    {
        for (const auto& message : sent)
            if (message.run == run && message.midi.time >= from && message.midi.time < to)
                log.emplace_back (message.midi);
    };

    for (size_t run = 0; run < rolls.size(); ++run)
    {
        for (auto start = rolls[run].start; start < rolls[run].end; start += cycleLength)
        {
            const auto end = std::min (start + cycleLength, rolls[run].end);
            log.emplace_back (HostCycle{start, end - start, true, rolls[run].leg});
            addSent (run, start, end == rolls[run].end && !rolls[run].stops ? INT64_MAX : end);
        }
        if (rolls[run].stops)
        {
            log.emplace_back (HostCycle{rolls[run].end, cycleLength, false});
            addSent (run, rolls[run].end, INT64_MAX);
        }
    }
    return log;
}

/** The message with this status, time and note, or nullptr when none was sent;
    a spoiling asserts that it found one before it changes anything. */
Sent* find (std::vector<Sent>& sent, int status, int64_t time, int note = firstNote)
{
    const auto found = std::find_if (sent.begin(), sent.end(),
                                     [&] (const Sent& message) {
                                         return message.midi.status == status && message.midi.time == time &&
                                                message.midi.data1 == note;
                                     });
    return found == sent.end() ? nullptr : &*found;
}

/** Takes a message find found out of what was sent. */
void erase (std::vector<Sent>& sent, const Sent* message)
{
    sent.erase (sent.begin() + (message - sent.data()));
}

using Spoil = std::function<void (std::vector<Sent>&)>;

const Spoil nothing = [] (std::vector<Sent>&) {};

Spoil move (int64_t from, int64_t to)
{
    return [=] (std::vector<Sent>& sent)
    {
        auto* const noteOnAt = find (sent, noteOn, from);
        ASSERT_NE (noteOnAt, nullptr) << "no note-on at " << from;
        noteOnAt->midi.time = to;
    };
}

Spoil drop (int64_t at, std::vector<int> notes = {firstNote})
{
    return [=] (std::vector<Sent>& sent)
    {
        for (const auto note : notes)
        {
            const auto* const noteOnAt = find (sent, noteOn, at, note);
            ASSERT_NE (noteOnAt, nullptr) << "no note-on " << note << " at " << at;
            erase (sent, noteOnAt);
        }
    };
}

Spoil sendTwice (int64_t at)
{
    return [=] (std::vector<Sent>& sent)
    {
        const auto* const noteOnAt = find (sent, noteOn, at);
        ASSERT_NE (noteOnAt, nullptr) << "no note-on at " << at;
        sent.push_back (*noteOnAt);
        const auto* const noteOffAt = find (sent, noteOff, at + gate);
        ASSERT_NE (noteOffAt, nullptr) << "no note-off at " << at + gate;
        sent.push_back (*noteOffAt);
    };
}

/** One more short note, sent at a sample of the first run or in the stop after it. */
Spoil addNote (int64_t at)
{
    return [=] (std::vector<Sent>& sent)
    {
        sent.push_back ({0, {at, noteOn, firstNote, 100}});
        sent.push_back ({0, {at + 1, noteOff, firstNote, 0}});
    };
}

Spoil sameNoteTwice (int64_t at)
{
    return [=] (std::vector<Sent>& sent)
    {
        auto* const noteOnAt = find (sent, noteOn, at, firstNote + 1);
        auto* const noteOffAt = find (sent, noteOff, at + gate, firstNote + 1);
        ASSERT_NE (noteOnAt, nullptr) << "no second note-on at " << at;
        ASSERT_NE (noteOffAt, nullptr) << "no second note-off at " << at + gate;
        noteOnAt->midi.data1 = firstNote;
        noteOffAt->midi.data1 = firstNote;
    };
}

Spoil toChannelOne (int64_t at)
{
    return [=] (std::vector<Sent>& sent)
    {
        auto* const noteOnAt = find (sent, noteOn, at);
        auto* const noteOffAt = find (sent, noteOff, at + gate);
        ASSERT_NE (noteOnAt, nullptr) << "no note-on at " << at;
        ASSERT_NE (noteOffAt, nullptr) << "no note-off at " << at + gate;
        noteOnAt->midi.status = 0x90;
        noteOffAt->midi.status = 0x80;
    };
}

Spoil dropNoteOff (int64_t at)
{
    return [=] (std::vector<Sent>& sent)
    {
        const auto* const noteOffAt = find (sent, noteOff, at + gate);
        ASSERT_NE (noteOffAt, nullptr) << "no note-off at " << at + gate;
        erase (sent, noteOffAt);
    };
}

Spoil endWithVelocityZero (int64_t at)
{
    return [=] (std::vector<Sent>& sent)
    {
        auto* const noteOffAt = find (sent, noteOff, at + gate);
        ASSERT_NE (noteOffAt, nullptr) << "no note-off at " << at + gate;
        *noteOffAt = {0, {at + gate, noteOn, firstNote, 0}};
    };
}

struct Faults
{
    int doubled, missing, stray, stuck;
};

struct Case
{
    const char* what;
    std::vector<Roll> rolls;
    Spoil spoil;
    Faults faults;
    int64_t largestOffset;
};

const Roll fromZero{0, 130000};
// Leaves while step 8 sounds; lands inside step 24 (a step 8 of the pattern again) and plays it at once.
const std::vector<Roll> locate{{0, 50000}, {130001, 160000}};
const std::vector<Roll> jump{{0, 50000, false}, {130001, 160000}};
// The host's map changes at sample 50000 while its sample count runs on: the
// song jumps, and the step under the new position (step 8 again) plays at once.
const std::vector<Roll> newLeg{{0, 50000, false}, {50000, 160000, true, 1}};

// clang-format off
const Case cases[] = {
    // what,                                             runs,        spoilt by,           doubled, missing, stray, stuck; largest offset
    {"faultless, the steps shortening after a bar",      {fromZero},  nothing,                  {0, 0, 0, 0}, 0},
    {"faultless through a locate into a sounding step",  locate,      nothing,                  {0, 0, 0, 0}, 0},
    {"faultless through a jump without a stop",          jump,        nothing,                  {0, 0, 0, 0}, 0},
    {"faultless through a new leg, the samples unbroken", newLeg,     nothing,                  {0, 0, 0, 0}, 0},
    {"late by the tolerance",                            {fromZero},  move (12000, 12006),      {0, 0, 0, 0}, 6},
    {"early by the tolerance",                           {fromZero},  move (104000, 103994),    {0, 0, 0, 0}, 6},
    {"late by more than the tolerance",                  {fromZero},  move (12000, 12007),      {0, 1, 1, 0}, 7},
    {"a note-on sent twice",                             {fromZero},  sendTwice (24000),        {1, 0, 0, 0}, 0},
    {"one note twice instead of two notes",              {fromZero},  sameNoteTwice (0),        {1, 1, 0, 0}, 0},
    {"a note-on dropped",                                {fromZero},  drop (112000),            {0, 1, 0, 0}, 0},
    {"the step under a locate left silent",              locate,      drop (130001, {firstNote, firstNote + 1}), {0, 2, 0, 0}, 0},
    {"the step under a new leg left silent",             newLeg,      drop (50000, {firstNote, firstNote + 1}), {0, 2, 0, 0}, 0},
    {"a step replayed in the middle of the run",         {fromZero},  addNote (15000),          {0, 0, 1, 0}, 3000},
    {"a note-on on time where the pattern is silent",    {fromZero},  addNote (6000),           {0, 0, 1, 0}, 0},
    {"a note-on after the stop",                         locate,      addNote (50000),          {0, 0, 1, 0}, 0},
    {"a note-on on another channel",                     {fromZero},  toChannelOne (36000),     {0, 1, 1, 0}, 0},
    {"a note never ended",                               {fromZero},  dropNoteOff (12000),      {0, 0, 0, 1}, 0},
    {"a note ended only by a note-on of velocity 0",     {fromZero},  endWithVelocityZero (12000), {0, 0, 0, 0}, 0},
    {"a step due at the very end of a run cut off",      {{0, 12000 + tolerance}},     drop (12000), {0, 0, 0, 0}, 0},
    {"a step due just before that end dropped",          {{0, 12000 + tolerance + 1}}, drop (12000), {0, 1, 0, 0}, 0},
    {"a step due just after the end played early",       {{0, 12000 - tolerance + 1}}, addNote (12000 - tolerance), {0, 0, 0, 0}, tolerance},
    {"a step due later after the end played early",      {{0, 12000 - tolerance}},     addNote (12000 - tolerance - 1), {0, 0, 1, 0}, 5993},
};
// clang-format on

class TransportLogCheckCases : public testing::TestWithParam<Case>
{
};

TEST_P (TransportLogCheckCases, CountsEachKindOfFault)
{
    const auto& testCase = GetParam();
    auto sent = faultlessPlay (testCase.rolls);
    ASSERT_NO_FATAL_FAILURE (testCase.spoil (sent));

    const auto result = TransportLogCheck (stepSamples(), tolerance).check (logOf (testCase.rolls, sent));
    std::string reported;
    for (const auto& fault : result.faults)
        reported += "\n  " + fault;
    SCOPED_TRACE ("faults reported:" + reported);

    const auto& expected = testCase.faults;
    EXPECT_EQ (result.doubled, expected.doubled);
    EXPECT_EQ (result.missing, expected.missing);
    EXPECT_EQ (result.stray, expected.stray);
    EXPECT_EQ (result.stuck, expected.stuck);
    EXPECT_EQ (result.largestOffset, testCase.largestOffset);
    const auto faultless = expected.doubled + expected.missing + expected.stray + expected.stuck == 0;
    EXPECT_EQ (result.faults.empty(), faultless);
    if (faultless)
    {
        EXPECT_EQ (result.noteOnsFound, result.noteOnsExpected);
    }
}

INSTANTIATE_TEST_SUITE_P (Faults, TransportLogCheckCases, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& info)
                          {
                              std::string name = info.param.what;
                              std::replace_if (
                                  name.begin(), name.end(),
                                  [] (char c) { return !std::isalnum (static_cast<unsigned char> (c)); },
                                  '_');
                              return name;
                          });

TEST (TransportLogCheck, JudgesARunByTheShiftGivenForItsStart)
{
    const struct
    {
        int64_t played;  // by the run after the locate
        RunShifts given; // to the check
        bool faultless;
    } cases[] = {
        {4, {{130001, 4}}, true},
        {0, {{130001, 4}}, false},
        {4, {}, false},
        {4, {{0, 4}}, false}, // a shift belongs to the run starting there only
        {12, {{130001, -4}}, true},
        // The demo pattern repeats every eight steps: a shift of eight is not heard.
        {8, {}, true},
    };
    for (const auto& [played, given, faultless] : cases)
    {
        const auto result = TransportLogCheck (stepSamples(), tolerance, given)
                                .check (logOf (locate, faultlessPlay (locate, played)));
        EXPECT_EQ (result.faults.empty(), faultless) << "played with a shift of " << played;
    }
}

TEST (TransportLogCheck, CountsAShiftedRunInItsOwnSteps)
{
    // Four steps ahead from sample 0: the steps the run counts before the
    // list's first are never due in it, and step 4 of the list is its step 8.
    const RunShifts ahead{{0, 4}};
    auto sent = faultlessPlay ({fromZero}, 4);
    EXPECT_TRUE (
        TransportLogCheck (stepSamples(), tolerance, ahead).check (logOf ({fromZero}, sent)).faults.empty());

    ASSERT_NO_FATAL_FAILURE (drop (24000) (sent));
    const auto result = TransportLogCheck (stepSamples(), tolerance, ahead).check (logOf ({fromZero}, sent));
    EXPECT_EQ (result.missing, 1);
    ASSERT_EQ (result.faults.size(), 1u);
    EXPECT_NE (result.faults.front().find ("step 8 (quarter 2) due at sample 24000"), std::string::npos)
        << result.faults.front();
}

TEST (TransportLogCheck, ARunPastTheLastStepSampleIsAFault)
{
    const std::vector<Roll> rolls{{0, 300000}};
    const auto result = TransportLogCheck ({0, 6000, 12000}, tolerance).check (logOf (rolls, {}));
    ASSERT_FALSE (result.faults.empty());
    EXPECT_NE (result.faults.front().find ("step samples end"), std::string::npos) << result.faults.front();
}

TEST (TransportLogCheck, GivesTheOffsetOfTheLastNoteOnJudged)
{
    // The last step of the run, step 24 at 128000, has two notes; one of them comes late.
    auto sent = faultlessPlay ({fromZero});
    ASSERT_NO_FATAL_FAILURE (move (128000, 128003) (sent));
    const auto result = TransportLogCheck (stepSamples(), tolerance).check (logOf ({fromZero}, sent));
    EXPECT_TRUE (result.faults.empty());
    EXPECT_EQ (result.lastOffset, 3);
}

TEST (TransportLogCheck, NamesTheNoteOnThatWasNeverEnded)
{
    auto sent = faultlessPlay ({fromZero});
    ASSERT_NO_FATAL_FAILURE (dropNoteOff (12000) (sent));
    const auto result = TransportLogCheck (stepSamples(), tolerance).check (logOf ({fromZero}, sent));
    EXPECT_EQ (result.faults, std::vector<std::string>{"never ended: note-on 36 at sample 12000"});
}

TEST (TransportLogCheck, ALogWithoutRollingIsAFault)
{
    const auto result =
        TransportLogCheck (stepSamples(), tolerance).check ({HostCycle{0, cycleLength, false}});
    EXPECT_EQ (result.faults, std::vector<std::string>{"the transport never rolled"});
}

class TemporaryFile
{
public:
    explicit TemporaryFile (const std::string& text)
        : path (std::filesystem::temp_directory_path() /
                ("tamborix-transport-log-" + std::to_string (::getpid()) + "-" + std::to_string (counter++)))
    {
        std::ofstream (path) << text;
    }
    ~TemporaryFile() { std::filesystem::remove (path); }
    std::string name() const { return path.string(); }

private:
    static inline int counter = 0;
    std::filesystem::path path;
};

TEST (TransportLogCheck, ReadsWhatTheLoggerWrites)
{
    const TemporaryFile file ("# tempo 120\ncycle 0 1024 rolling\n0 153 36 100\n\n1200 137 36 0\n"
                              "cycle 1024 1024 stopped\n");
    std::string error;
    const auto log = readTransportLog (file.name(), error);
    ASSERT_TRUE (log) << error;
    ASSERT_EQ (log->size(), 4u);
    const auto& cycle = std::get<HostCycle> ((*log)[3]);
    EXPECT_EQ (std::tuple (cycle.start, cycle.length, cycle.rolling),
               std::tuple (int64_t{1024}, int64_t{1024}, false));
    const auto& event = std::get<TimedMidi> ((*log)[2]);
    EXPECT_EQ (std::tuple (event.time, event.status, event.data1, event.data2),
               std::tuple (int64_t{1200}, 137, 36, 0));
}

TEST (TransportLogCheck, RefusesLinesItCannotRead)
{
    for (const auto* text : {"cycle 0 1024 playing\n", "cycle 0 0 rolling\n", "cycle 0 1024\n", "0 153 36\n",
                             "0 153 36 100 7\n", "zero 153 36 100\n"})
    {
        const TemporaryFile file (text);
        std::string error;
        EXPECT_FALSE (readTransportLog (file.name(), error)) << text;
        EXPECT_NE (error.find (":1: cannot read"), std::string::npos) << error;
    }
}

TEST (TransportLogCheck, ReadsStepSamplesOnlyCountedFromZeroAndRising)
{
    const struct
    {
        const char* text;
        bool readable;
    } files[] = {
        {"0 0\n1 6000\n2 11999\n", true},
        {"1 6000\n", false},       // does not start at step 0
        {"0 0\n2 12000\n", false}, // skips step 1
        {"0 0\n1 0\n", false},     // two steps at one sample
        {"0 0\n1 6000.5\n", false},
    };
    for (const auto& [text, readable] : files)
    {
        const TemporaryFile file (text);
        std::string error;
        EXPECT_EQ (readStepSamples (file.name(), error).has_value(), readable) << text << error;
    }
    const TemporaryFile file ("0 0\n1 6000\n2 11999\n");
    std::string error;
    EXPECT_EQ (readStepSamples (file.name(), error), (std::vector<int64_t>{0, 6000, 11999}));
}

TEST (TransportLogCheck, ReadsRunShiftsEachRunStartOnce)
{
    const struct
    {
        const char* text;
        bool readable;
    } files[] = {
        {"# start shift\n130001 4\n0 -4\n", true},
        {"130001 4\n130001 8\n", false},
        {"130001\n", false},
        {"130001 4.5\n", false},
    };
    for (const auto& [text, readable] : files)
    {
        const TemporaryFile file (text);
        std::string error;
        EXPECT_EQ (readRunShifts (file.name(), error).has_value(), readable) << text << error;
    }
    const TemporaryFile file ("130001 4\n0 -4\n");
    std::string error;
    EXPECT_EQ (readRunShifts (file.name(), error), (RunShifts{{0, -4}, {130001, 4}}));
}

TEST (TransportLogCheck, AFileThatCannotBeOpenedIsAnError)
{
    std::string error;
    EXPECT_FALSE (readTransportLog ("/nonexistent/tamborix.log", error));
    EXPECT_FALSE (readStepSamples ("/nonexistent/steps.txt", error));
    EXPECT_EQ (error, "cannot open /nonexistent/steps.txt");
}
} // namespace
