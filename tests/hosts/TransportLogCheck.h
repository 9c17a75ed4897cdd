#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/hosts/DemoPatternCheck.h"

/** One process cycle as a logger placed after the plugin saw it. */
struct HostCycle
{
    int64_t start; // transport sample of the cycle's first sample
    int64_t length;
    bool rolling;
    // The part of a take whose tempo map gave the cycle its position: where a
    // new part begins while the sample count runs on, the song jumped there.
    size_t leg = 0;
};

/** A host's cycles and the plugin's MIDI in the order the logger saw them. An
    event belongs to the cycle logged before it; its time is a transport sample. */
using TransportLog = std::vector<std::variant<HostCycle, TimedMidi>>;

/** Reads lines "cycle START LENGTH rolling|stopped" and "SAMPLE STATUS DATA1
    DATA2"; empty lines and lines starting with '#' are skipped. */
std::optional<TransportLog> readTransportLog (const std::string& path, std::string& error);

/** Reads lines "STEP SAMPLE", the steps counted from 0 without a gap. */
std::optional<std::vector<int64_t>> readStepSamples (const std::string& path, std::string& error);

/** How far the pattern a run plays is ahead of the step count, by the sample
    the run starts at: a plugin that counts from a bar position of its own after
    a start past a meter change. Runs not listed play step k as step k. */
using RunShifts = std::map<int64_t, int64_t>;

/** Reads lines "RUN_START_SAMPLE SHIFT_IN_STEPS", each run start once. */
std::optional<RunShifts> readRunShifts (const std::string& path, std::string& error);

/** Judges the demo pattern in a host's log against the samples where the
    host's own tempo map puts every sixteenth (step k lies at quarter k / 4).

    Rolling cycles of one leg whose samples follow on without a break make one
    run; a start, a locate, a stop or a new leg ends one. In a run from sample
    a to b, every step due in between plays there, and the step under a plays
    at a at once. Each of those plays the demo pattern's note-ons for step k
    mod 16, each note once, within the tolerance; a step due within the
    tolerance of the run's end, before it or after it, may be cut off or
    played. More note-ons there are doubled; a note-on anywhere else, or where
    the pattern is silent, is stray. Every note-on needs a later note-off. */
class TransportLogCheck
{
public:
    struct Result
    {
        int noteOnsFound = 0;
        int noteOnsExpected = 0;
        int64_t largestOffset = 0; // from each note-on in a run to the nearest step played there
        int64_t lastOffset = 0;    // of the last note-on judged: a drift that grows shows there
        int doubled = 0;
        int missing = 0;
        int stray = 0;
        int stuck = 0;
        std::vector<std::string> faults;
    };

    /** The samples of steps 0, 1, 2... for a run of a leg from start to end,
        rising, at least up to the first at or after end. A plugin that counts
        a run from a position of its own (bar and beat past a meter change)
        has that run's steps where its count puts them. */
    using StepSamplesOfRun = std::function<std::vector<int64_t> (size_t leg, int64_t start, int64_t end)>;

    /** Every run judged against the same step samples, but for a run whose
        start runShifts lists: its step k lies where the list's step k minus
        the shift does. */
    TransportLogCheck (std::vector<int64_t> stepSamplesToUse, int64_t toleranceToUse,
                       RunShifts runShiftsToUse = {});
    TransportLogCheck (StepSamplesOfRun stepSamplesOfRunToUse, int64_t toleranceToUse);

    Result check (const TransportLog& log) const;

private:
    struct Run;
    struct Play;

    std::vector<Play> playsOf (const Run& run, std::vector<std::string>& faults) const;

    StepSamplesOfRun stepSamplesOfRun;
    int64_t tolerance;
};
