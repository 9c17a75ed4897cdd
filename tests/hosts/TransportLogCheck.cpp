/*
 * Reads a host's transport log, a list of step samples and per-run shifts from text files, then
 * judges the drum note-ons in the log against the demo pattern. check walks the log once and
 * merges rolling cycles of one leg that follow on without a gap into a Run, which collects the
 * drum-channel note-ons logged during it. When a run ends, judge asks playsOf for the steps due in
 * it through stepSamplesOfRun, gives each note-on to the nearest Play and counts stray, doubled
 * and missing notes. Separately, every note-on waits by channel and note until a note-off removes
 * it, so any left at the end are stuck.
 */
#include "tests/hosts/TransportLogCheck.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

// A stretch of rolling cycles merged in check, holding the drum note-ons logged while it rolled.
struct TransportLogCheck::Run
{
    size_t leg;
    int64_t start;
    int64_t end; // the sample after the run's last one
    std::vector<TimedMidi> noteOns;
};

/** A step as a run plays it: where it is due and the notes that came there. */
struct TransportLogCheck::Play
{
    // Index into the samples stepSamplesOfRun gave this run, so a shifted run is described in its
    // own count.
    int64_t step;
    // Where the step sounds: its due sample, or the run's start for the step already under it.
    int64_t sample;
    // Set when the step is due at or after end - tolerance; its missing notes are then not
    // counted.
    bool mayBeCutOff;
    std::vector<int> notes;
};

namespace
{
// The quarter is step / 4, so step 8 reads "quarter 2" and step 9 "quarter 2.25".
std::string describeStep (int64_t step, int64_t sample)
{
    std::ostringstream text;
    text << "step " << step << " (quarter " << static_cast<double> (step) / 4.0 << ") due at sample "
         << sample;
    return text.str();
}

std::string describeNoteOn (const TimedMidi& event)
{
    return "note-on " + std::to_string (event.data1) + " at sample " + std::to_string (event.time);
}

// leg is not read, so cycles from a file keep leg 0; the fail bit is set on a wrong leading word
// or state.
std::istream& operator>> (std::istream& in, HostCycle& cycle)
{
    std::string word, state;
    in >> word >> cycle.start >> cycle.length >> state;
    if (word != "cycle" || (state != "rolling" && state != "stopped"))
        in.setstate (std::ios::failbit);
    cycle.rolling = state == "rolling";
    return in;
}

std::istream& operator>> (std::istream& in, TimedMidi& event)
{
    return in >> event.time >> event.status >> event.data1 >> event.data2;
}

struct RunShift
{
    int64_t start;
    int64_t shift;
};

std::istream& operator>> (std::istream& in, RunShift& runShift)
{
    return in >> runShift.start >> runShift.shift;
}

struct NumberedStep
{
    int64_t step;
    int64_t sample;
};

std::istream& operator>> (std::istream& in, NumberedStep& step)
{
    return in >> step.step >> step.sample;
}

// Succeeds only when the whole line was used: "0 153 36 100 7" leaves a field, and "6000.5" read
// as an integer leaves ".5", so both fail.
template <typename Value>
bool readLine (const std::string& line, Value& value)
{
    std::istringstream fields (line);
    fields >> value;
    return !fields.fail() && (fields >> std::ws).eof();
}

/** Calls read for every line that is not empty or a comment; false (with the
    line in error) as soon as one cannot be read. */
template <typename ReadLine>
bool readLines (const std::string& path, std::string& error, ReadLine&& read)
{
    std::ifstream file (path);
    if (!file)
    {
        error = "cannot open " + path;
        return false;
    }

    std::string line;
    // number counts skipped lines too, so an error names the line as it is in the file.
    for (int number = 1; std::getline (file, line); ++number)
    {
        // '\r' counts as blank, so empty lines of a file with CRLF endings are skipped.
        const auto first = line.find_first_not_of (" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (!read (line))
        {
            error = path + ":" + std::to_string (number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

/** The samples of a run counted shift steps ahead of the list: its step k lies
    where the list's step k - shift does. A run counted ahead needs steps before
    the list's first; they go back from it at its first step's length, which
    only a run starting before the list's first step would hear. */
std::vector<int64_t> stepSamplesShiftedBy (const std::vector<int64_t>& samples, int64_t shift)
{
    if (samples.empty() || shift == 0)
        return samples;
    if (shift < 0)
    {
        const auto dropped = std::min (static_cast<size_t> (-shift), samples.size());
        return {samples.begin() + static_cast<std::ptrdiff_t> (dropped), samples.end()};
    }

    // Only the first gap is used, whatever the lengths of later steps.
    const auto length = samples.size() > 1 ? samples[1] - samples[0] : int64_t{1};
    std::vector<int64_t> shifted;
    for (auto before = shift; before > 0; --before)
        shifted.push_back (samples.front() - before * length);
    shifted.insert (shifted.end(), samples.begin(), samples.end());
    return shifted;
}
} // namespace

std::optional<TransportLog> readTransportLog (const std::string& path, std::string& error)
{
    TransportLog log;
    const auto read = [&log] (const std::string& line)
    {
        HostCycle cycle{};
        TimedMidi event{};
        // Any line starting with "cycle" must read as a cycle with a positive length; every other
        // line must read as an event.
        if (line.starts_with ("cycle") ? readLine (line, cycle) && cycle.length > 0 : readLine (line, event))
        {
            if (line.starts_with ("cycle"))
                log.emplace_back (cycle);
            else
                log.emplace_back (event);
            return true;
        }
        return false;
    };
    return readLines (path, error, read) ? std::optional (std::move (log)) : std::nullopt;
}

std::optional<std::vector<int64_t>> readStepSamples (const std::string& path, std::string& error)
{
    std::vector<int64_t> samples;
    const auto read = [&samples] (const std::string& line)
    {
        NumberedStep step{};
        const auto next = static_cast<int64_t> (samples.size());
        // Steps must come as 0, 1, 2... and samples must strictly rise; playsOf relies on that
        // order for its binary search.
        if (!readLine (line, step) || step.step != next || (next > 0 && step.sample <= samples.back()))
            return false;
        samples.push_back (step.sample);
        return true;
    };
    return readLines (path, error, read) ? std::optional (std::move (samples)) : std::nullopt;
}

std::optional<RunShifts> readRunShifts (const std::string& path, std::string& error)
{
    RunShifts shifts;
    const auto read = [&shifts] (const std::string& line)
    {
        RunShift runShift{};
        // emplace fails for a start already read, so a second line for the same run start refuses
        // the file.
        return readLine (line, runShift) && shifts.emplace (runShift.start, runShift.shift).second;
    };
    return readLines (path, error, read) ? std::optional (std::move (shifts)) : std::nullopt;
}

// The lambda ignores leg and end and matches the run's start exactly; a listed run gets a new
// shifted copy on each call.
TransportLogCheck::TransportLogCheck (std::vector<int64_t> stepSamplesToUse, int64_t toleranceToUse,
                                      RunShifts runShiftsToUse)
    : TransportLogCheck (
          [samples = std::move (stepSamplesToUse),
           shifts = std::move (runShiftsToUse)] (size_t, int64_t start, int64_t)
          {
              const auto shifted = shifts.find (start);
              return shifted == shifts.end() ? samples : stepSamplesShiftedBy (samples, shifted->second);
          },
          toleranceToUse)
{
}

TransportLogCheck::TransportLogCheck (StepSamplesOfRun stepSamplesOfRunToUse, int64_t toleranceToUse)
    : stepSamplesOfRun (std::move (stepSamplesOfRunToUse)), tolerance (toleranceToUse)
{
}

std::vector<TransportLogCheck::Play> TransportLogCheck::playsOf (const Run& run,
                                                                 std::vector<std::string>& faults) const
{
    const auto stepSamples = stepSamplesOfRun (run.leg, run.start, run.end);
    std::vector<Play> plays;
    const auto add = [&] (auto due, int64_t sample) {
        // E.g. tolerance 6 and a run ending at 12006: a step due at 12000 gives 12000 >= 12000, so
        // it may be cut off.
        plays.push_back ({due - stepSamples.begin(), sample, sample >= run.end - tolerance, {}});
    };

    // The step under the run's first sample sounds there at once, whether it
    // was due exactly there or earlier.
    auto due = std::upper_bound (stepSamples.begin(), stepSamples.end(), run.start);
    // upper_bound finds the first step after run.start; the one before it is at or before the
    // start. A locate to 130001 with steps at 128000 and 132000 plays step 24 at 130001; a start
    // before the first step adds nothing here.
    if (due != stepSamples.begin())
        add (due - 1, run.start);

    for (; due != stepSamples.end() && *due < run.end; ++due)
        add (due, *due);

    // Reached when no step at or after run.end was in the list, so the run's end could not be
    // checked.
    if (due == stepSamples.end())
        faults.push_back ("the step samples end before the run from sample " + std::to_string (run.start) +
                          " to " + std::to_string (run.end) + " does");

    // A step due within the tolerance after the run's end may have been played
    // a little early, just before it.
    for (; due != stepSamples.end() && *due < run.end + tolerance; ++due)
        add (due, *due);
    return plays;
}

TransportLogCheck::Result TransportLogCheck::check (const TransportLog& log) const
{
    Result result;
    std::vector<Run> runs;
    bool rolling = false;
    // Note-ons waiting for their note-off, by channel and note.
    std::map<std::pair<int, int>, std::vector<TimedMidi>> sounding;

    const auto judge = [this, &result] (const Run& run)
    {
        auto plays = playsOf (run, result.faults);
        // The run's faults in the order of their samples.
        std::vector<std::pair<int64_t, std::string>> faults;
        for (const auto& noteOn : run.noteOns)
        {
            // Plays are matched by distance alone, not by their notes; on a tie min_element keeps
            // the earlier play.
            const auto nearest = std::min_element (
                plays.begin(), plays.end(),
                [&noteOn] (const Play& a, const Play& b)
                { return std::abs (noteOn.time - a.sample) < std::abs (noteOn.time - b.sample); });
            // A run without any play leaves its note-ons uncounted here.
            if (nearest == plays.end())
                continue;

            // Counted before the tolerance test, so a note-on 7 samples late makes largestOffset 7
            // even though it is stray.
            const auto offset = noteOn.time - nearest->sample;
            result.largestOffset = std::max (result.largestOffset, std::abs (offset));
            result.lastOffset = offset;
            if (std::abs (offset) <= tolerance)
            {
                nearest->notes.push_back (noteOn.data1);
                continue;
            }
            ++result.stray;
            faults.emplace_back (noteOn.time, describeNoteOn (noteOn) + ", " + std::to_string (offset) +
                                                  " samples from " +
                                                  describeStep (nearest->step, nearest->sample));
        }

        for (const auto& play : plays)
        {
            // The pattern repeats every 16 steps, so step 24 is judged as pattern step 8.
            const auto expected = DemoPatternCheck::noteOnsAtStep (static_cast<int> (play.step % 16));
            const auto found = static_cast<int> (play.notes.size());
            const auto distinct =
                static_cast<int> (std::set<int> (play.notes.begin(), play.notes.end()).size());
            // Where the pattern is silent nothing was meant to sound at all.
            const auto stray = expected == 0 ? found : 0;
            // E.g. expected 2 and notes {36, 36}: found 2, distinct 1, so one doubled and, in the
            // next line, one missing; distinct notes beyond expected are doubled too.
            const auto doubled = expected == 0 ? 0 : found - distinct + std::max (0, distinct - expected);
            const auto missing = play.mayBeCutOff ? 0 : std::max (0, expected - distinct);
            // A step that may be cut off expects only the notes that did come, up to the pattern's
            // count.
            result.noteOnsExpected += play.mayBeCutOff ? std::min (expected, distinct) : expected;
            result.stray += stray;
            result.doubled += doubled;
            result.missing += missing;
            if (stray + doubled + missing > 0)
                faults.emplace_back (play.sample,
                                     describeStep (play.step, play.sample) + " (run from sample " +
                                         std::to_string (run.start) + "): " + std::to_string (found) +
                                         " note-ons (" + std::to_string (distinct) +
                                         " different notes), the pattern has " + std::to_string (expected));
        }

        // Stable, so at one sample the note-on faults stay ahead of the step faults added after
        // them.
        std::stable_sort (faults.begin(), faults.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& fault : faults)
            result.faults.push_back (std::move (fault.second));
    };

    for (const auto& entry : log)
    {
        if (const auto* cycle = std::get_if<HostCycle> (&entry))
        {
            // runs.back() exists whenever rolling is true, because a run is pushed before rolling
            // turns on; a new leg starts a new run even when the samples follow on.
            const auto continues =
                rolling && cycle->rolling && runs.back().end == cycle->start && runs.back().leg == cycle->leg;
            // The finished run is judged before the next cycle begins a new one.
            if (rolling && !continues)
                judge (runs.back());
            if (continues)
                runs.back().end += cycle->length;
            else if (cycle->rolling)
                runs.push_back ({cycle->leg, cycle->start, cycle->start + cycle->length, {}});
            // After a stopped cycle, events count as sent while the transport stood.
            rolling = cycle->rolling;
            continue;
        }

        const auto& event = std::get<TimedMidi> (entry);
        // Channels are 1-based from the status's low nibble: 0x99 is channel 10.
        const auto channel = (event.status & 0x0F) + 1;
        auto& waiting = sounding[{channel, event.data1}];
        // Checked first, so an event isNoteOff accepts is never also counted as a note-on.
        if (isNoteOff (event, channel))
        {
            // A note-off ends the latest note-on of its note, so one that was
            // never ended is the one reported, not a later one.
            if (!waiting.empty())
                waiting.pop_back();
            continue;
        }
        if (!isNoteOn (event, channel))
            continue;

        ++result.noteOnsFound;
        // Every note-on waits for its end, even a stray one or one on another channel.
        waiting.push_back (event);
        if (rolling && channel == DemoPatternCheck::drumChannel)
        {
            runs.back().noteOns.push_back (event);
            continue;
        }
        ++result.stray;
        result.faults.push_back (describeNoteOn (event) + (rolling ? " on channel " + std::to_string (channel)
                                                                   : " while the transport stood"));
    }
    // A run still rolling when the log ends is judged here.
    if (rolling)
        judge (runs.back());

    if (runs.empty())
        result.faults.push_back ("the transport never rolled");

    // Leftover note-ons are reported in map order, by channel and then by note.
    for (const auto& [note, waiting] : sounding)
        for (const auto& event : waiting)
        {
            ++result.stuck;
            result.faults.push_back ("never ended: " + describeNoteOn (event));
        }

    return result;
}
