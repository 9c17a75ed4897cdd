// Drives and checks the plugin in real hosts:
//   TamborixHostProbe jack SERVER PLUGIN_MIDI_IN PLUGIN_MIDI_OUT
//       rolls a JACK transport at 120 bpm from frame 0, sends notes into the
//       plugin that switch its pattern away and back and select a track, and
//       checks the plugin's output: the pattern's notes, that the route notes
//       are consumed, and that a note no route takes comes out at its frame;
//   TamborixHostProbe midi-file FILE MIN_SECONDS
//       checks a MIDI file a host recorded from the plugin at 120 bpm, which
//       must hold at least MIN_SECONDS of it;
//   TamborixHostProbe jack-takes
//       lists the takes the timebase master can play;
//   TamborixHostProbe jack-take SERVER PLUGIN_MIDI_IN PLUGIN_MIDI_OUT TAKE song|bar freewheel|realtime [LOG]
//       plays a take as JACK timebase master (tempo steps and staircases,
//       meter changes, locates, tempo map changes) and judges every step
//       against the master's own map; a run that starts past a meter change
//       counts its quarters from the song's start (song) or as if the meter
//       there had held from bar 1 (bar); freewheel runs the JACK graph as
//       fast as it can; LOG keeps the cycles and MIDI;
//   TamborixHostProbe transport-log STEPS LOG NAME [SHIFTS]
//       checks a log of a host's cycles and the plugin's MIDI against the
//       samples where the host's tempo map puts each step, and prints one
//       line for NAME and the first faults; SHIFTS lists runs, by their
//       start, that play the pattern some steps ahead.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tests/hosts/DemoPatternCheck.h"
#include "tests/hosts/JackTransportProbe.h"
#include "tests/hosts/StandardMidiFile.h"
#include "tests/hosts/TransportLogCheck.h"

namespace
{
constexpr double bpm = 120.0;
constexpr double gateSeconds = 0.025;

// The jack run is laid out in frames at 48 kHz, where a sixteenth is 6000
// frames and, with the default "Next Pattern" switching, a queued pattern
// takes over every 16 sixteenths.
constexpr double jackSampleRate = 48000.0;
constexpr int64_t framesPerSixteenth = 6000;
constexpr int64_t patternBoundary = 16 * framesPerSixteenth;
// Two bars switched away and back, then a whole bar judged; the take stops
// half a sixteenth after the last step, when that step's notes have ended.
constexpr double jackSeconds = 6.5 + 0.0625;

// The note a new instance gives track 0, which the channel-10 route listens for.
constexpr int trackZeroNote = 36;
constexpr int previewVelocity = 100;
constexpr int channel10NoteOn = 0x99;
constexpr int channel10NoteOff = 0x89;
constexpr int channel16NoteOn = 0x9F;
constexpr int channel16NoteOff = 0x8F;
constexpr int lowestPatternNote = 12;

/** A message the probe sends into the plugin, and whether it must come out
    again unchanged at its frame or be consumed by one of the plugin's routes.
    The plugin's own note-offs carry velocity 0 and its note-ons the normal
    velocity 100, so the odd velocities here tell an echo from the plugin's notes. */
struct SentMessage
{
    TimedMidi message;
    bool passesThrough;
    std::string what;
};

std::vector<SentMessage> messagesForJack()
{
    const auto patternNote = [] (int pattern) { return lowestPatternNote + pattern; };
    return {
        // Queues empty pattern 1 early in the first 16 steps (a switch on any
        // shorter period, or on the beat, would come early): silence from the boundary.
        {{20011, channel16NoteOn, patternNote (1), 101}, false, "pattern 1's note-on on channel 16"},
        {{23011, channel16NoteOff, patternNote (1), 64}, false, "pattern 1's note-off on channel 16"},
        // Fits no route: comes out at its frame, deliberately off the sixteenth grid.
        {{30017, 0x90, 60, 100}, true, "the note-on on channel 1"},
        // Queues the demo pattern again early in the next 16 steps: it resumes at the next boundary.
        {{104011, channel16NoteOn, patternNote (0), 101}, false, "pattern 0's note-on on channel 16"},
        {{110011, channel16NoteOff, patternNote (0), 64}, false, "pattern 0's note-off on channel 16"},
        // Selects track 0 while the empty pattern plays; its preview is refused while rolling.
        {{130021, channel10NoteOn, trackZeroNote, 90}, false, "track 0's note-on on channel 10"},
        {{133021, channel10NoteOff, trackZeroNote, 64}, false, "track 0's note-off on channel 10"},
    };
}

bool sameBytes (const TimedMidi& a, const TimedMidi& b)
{
    return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
}

int report (const std::vector<std::string>& faults, const std::string& what, const std::string& success)
{
    for (const auto& fault : faults)
        std::cout << what << ": " << fault << "\n";
    if (faults.empty())
        std::cout << what << ": " << success << "\n";
    return faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}

/** Faults of the messages sent in: each one that passes must come out once, at
    its frame; the ones a route consumes must never come out. Returns what
    remains of the recording, the plugin's own notes. */
std::vector<TimedMidi> checkSentMessages (const std::vector<TimedMidi>& recorded,
                                          const std::vector<SentMessage>& sent,
                                          std::vector<std::string>& faults)
{
    std::vector<int> timesHeard (sent.size(), 0);
    std::vector<TimedMidi> remaining;

    for (const auto& event : recorded)
    {
        const auto match = std::find_if (sent.begin(), sent.end(),
                                         [&event] (const SentMessage& candidate)
                                         { return sameBytes (candidate.message, event); });
        if (match == sent.end())
        {
            remaining.push_back (event);
            continue;
        }

        const auto index = static_cast<size_t> (match - sent.begin());
        if (match->passesThrough && event.time == match->message.time)
            ++timesHeard[index];
        else
            faults.push_back (match->what + " sent in at frame " + std::to_string (match->message.time) +
                              " came out at frame " + std::to_string (event.time));
    }

    for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i].passesThrough && timesHeard[i] != 1)
            faults.push_back (sent[i].what + " sent in at frame " + std::to_string (sent[i].message.time) +
                              " came out " + std::to_string (timesHeard[i]) + " times there");

    return remaining;
}

/** While the empty pattern plays nothing may start: in particular no preview
    of track 0, which the channel-10 note asks for but a rolling transport refuses. */
void checkNoPreview (const std::vector<TimedMidi>& notes, std::vector<std::string>& faults)
{
    for (const auto& event : notes)
        if (event.status == channel10NoteOn && event.data2 == previewVelocity &&
            event.time >= patternBoundary && event.time < 2 * patternBoundary)
            faults.push_back ("a note-on of velocity " + std::to_string (previewVelocity) + " (note " +
                              std::to_string (event.data1) + ") at frame " + std::to_string (event.time) +
                              " while the empty pattern plays: a preview during the roll?");
}

int checkJack (const std::string& server, const std::string& pluginIn, const std::string& pluginOut)
{
    const auto sent = messagesForJack();
    std::vector<TimedMidi> messages;
    for (const auto& message : sent)
        messages.push_back (message.message);

    JackTransportProbe probe ({server, pluginIn, pluginOut});
    std::string error;
    if (!probe.open (error))
    {
        std::cout << "jack: " << error << "\n";
        return EXIT_FAILURE;
    }

    const auto rate = probe.sampleRate();
    if (rate != jackSampleRate)
    {
        std::cout << "jack: the server runs at " << rate << " Hz, the check is laid out for "
                  << jackSampleRate << " Hz\n";
        return EXIT_FAILURE;
    }

    const TempoMap map (rate, {{0.0, bpm, {4, 4}}});
    if (!probe.play ({{TransportLeg::Entry::start, 0, map, std::llround (jackSeconds * rate)}}, messages,
                     error))
    {
        std::cout << "jack: " << error << "\n";
        return EXIT_FAILURE;
    }

    const auto gate = std::round (gateSeconds * rate);
    // The gate counts down block by block: a note ends between one gate and one
    // gate plus a block after it starts, the host's block being at most 8192.
    // Pattern 1 plays from the first boundary to the second.
    const auto sixteenthsPerPattern = patternBoundary / framesPerSixteenth;
    const DemoPatternCheck check (
        {static_cast<double> (framesPerSixteenth), 1.0, gate - 1.0, gate + 8192.0, probe.framesRolled()},
        {{sixteenthsPerPattern, 2 * sixteenthsPerPattern}});

    std::vector<std::string> faults;
    const auto notes = checkSentMessages (probe.recorded(), sent, faults);
    checkNoPreview (notes, faults);
    const auto patternFaults = check.check (notes);
    faults.insert (faults.end(), patternFaults.begin(), patternFaults.end());

    return report (faults, "jack",
                   "the demo pattern played on its grid, each note once, stopped for pattern 1 at frame " +
                       std::to_string (patternBoundary) + " and came back at frame " +
                       std::to_string (2 * patternBoundary) +
                       "; the route notes were consumed, no preview sounded, the channel-1 note passed");
}

/** Prints one line for the judged take or log and its first faults. */
int reportJudged (const std::string& name, const TransportLogCheck::Result& result)
{
    constexpr size_t faultsShown = 8;
    const auto& faults = result.faults;
    std::cout << name << ": " << (faults.empty() ? "ok" : "FAILED") << ", note-ons " << result.noteOnsFound
              << "/" << result.noteOnsExpected << ", largest offset " << result.largestOffset << " (last "
              << result.lastOffset << "), doubled " << result.doubled << ", missing " << result.missing
              << ", stray " << result.stray << ", stuck " << result.stuck << "\n";
    for (size_t i = 0; i < std::min (faults.size(), faultsShown); ++i)
        std::cout << "  " << faults[i] << "\n";
    if (faults.size() > faultsShown)
        std::cout << "  ... and " << faults.size() - faultsShown << " more\n";
    return faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}

/** Writes a take's log as the transport-log reader reads it, with the position
    each cycle carried and its leg as comments. */
void writeTakeLog (const std::string& path, const std::vector<RecordedCycle>& cycles, const TransportLog& log)
{
    std::ofstream file (path);
    size_t cycle = 0;
    for (const auto& entry : log)
    {
        if (const auto* event = std::get_if<TimedMidi> (&entry))
        {
            file << event->time << " " << event->status << " " << event->data1 << " " << event->data2 << "\n";
            continue;
        }
        const auto& logged = std::get<HostCycle> (entry);
        file << "cycle " << logged.start << " " << logged.length << " "
             << (logged.rolling ? "rolling" : "stopped") << "\n";
        if (const auto& position = cycles[cycle++].position)
            file << "# leg " << logged.leg << ", bar " << position->bar << " beat " << position->beat
                 << " tick " << position->tick << "/" << position->ticksPerBeat << ", "
                 << position->beatsPerMinute << " in " << position->meter.beatsPerBar << "/"
                 << position->meter.beatType << "\n";
    }
}

/** Plays a take of the project's own timebase master through the plugin and
    judges every step against the master's map. */
int checkJackTake (const std::string& server, const std::string& pluginIn, const std::string& pluginOut,
                   const std::string& takeName, RunAnchor anchor, bool freewheel, const std::string& logPath)
{
    JackTransportProbe probe ({server, pluginIn, pluginOut, freewheel});
    std::string error;
    if (!probe.open (error))
    {
        std::cout << takeName << ": " << error << "\n";
        return EXIT_FAILURE;
    }

    const auto takes = jackScenarios (probe.sampleRate());
    const auto take =
        std::find_if (takes.begin(), takes.end(),
                      [&takeName] (const JackScenario& candidate) { return candidate.name == takeName; });
    if (take == takes.end())
    {
        std::cout << takeName << ": no such take\n";
        return EXIT_FAILURE;
    }

    const auto& script = take->script;
    const auto tolerance = toleranceOf (script);
    const auto name = takeName + " (" + std::to_string (static_cast<int> (probe.sampleRate())) + " Hz, " +
                      std::to_string (probe.period()) + " frames, within " + std::to_string (tolerance) +
                      " samples)";
    if (!probe.play (script, {}, error))
    {
        std::cout << name << ": " << error << "\n";
        return EXIT_FAILURE;
    }

    std::vector<std::string> masterFaults;
    const auto log = transportLogOf (script, probe.cycles(), probe.recorded(), masterFaults);
    if (!logPath.empty())
        writeTakeLog (logPath, probe.cycles(), log);

    const TransportLogCheck check ([&script, anchor] (size_t leg, int64_t start, int64_t end)
                                   { return stepSamplesOfRun (script[leg], anchor, start, end); },
                                   tolerance);
    auto result = check.check (log);
    result.faults.insert (result.faults.begin(), masterFaults.begin(), masterFaults.end());
    return reportJudged (name, result);
}

int listJackTakes()
{
    // The names do not depend on the rate.
    for (const auto& take : jackScenarios (jackSampleRate))
        std::cout << take.name << "\n";
    return EXIT_SUCCESS;
}

int checkMidiFile (const std::string& path, double minimumSeconds)
{
    std::string error;
    const auto file = StandardMidiFile::read (path, error);
    if (!file)
    {
        std::cout << "midi-file: " << error << "\n";
        return EXIT_FAILURE;
    }

    // The file does not say when recording stopped; its last event is the
    // latest moment known to have been recorded.
    const auto ticksPerSecond = file->ticksPerQuarter * bpm / 60.0;
    const auto end = file->events.empty() ? int64_t{0} : file->events.back().time;
    if (static_cast<double> (end) < minimumSeconds * ticksPerSecond)
    {
        std::cout << "midi-file: the recording lasts " << static_cast<double> (end) / ticksPerSecond
                  << " s, less than " << minimumSeconds << " s\n";
        return EXIT_FAILURE;
    }

    // Ticks are coarser than samples: allow one tick of rounding either way.
    const auto gate = gateSeconds * ticksPerSecond;
    const DemoPatternCheck check (
        {file->ticksPerQuarter / 4.0, 1.0, gate - 1.0, gate + 8192.0 / 48000.0 * ticksPerSecond, end});
    return report (check.check (file->events), "midi-file",
                   "the demo pattern played on its grid, each note once");
}

int checkTransportLog (const std::string& stepsPath, const std::string& logPath, const std::string& name,
                       const std::string& shiftsPath)
{
    // A few samples of rounding between the host's tempo map and the plugin's
    // idea of it are allowed; a sixteenth is thousands of samples long.
    constexpr int64_t tolerance = 6;

    std::string error;
    const auto steps = readStepSamples (stepsPath, error);
    const auto log = steps ? readTransportLog (logPath, error) : std::nullopt;
    const auto shifts = !log                 ? std::nullopt
                        : shiftsPath.empty() ? std::optional (RunShifts{})
                                             : readRunShifts (shiftsPath, error);
    if (!shifts)
    {
        std::cout << name << ": " << error << "\n";
        return EXIT_FAILURE;
    }
    return reportJudged (name, TransportLogCheck (*steps, tolerance, *shifts).check (*log));
}
} // namespace

int main (int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "jack" && argc == 5)
        return checkJack (argv[2], argv[3], argv[4]);
    if (mode == "midi-file" && argc == 4)
        return checkMidiFile (argv[2], std::atof (argv[3]));
    if (mode == "transport-log" && (argc == 5 || argc == 6))
        return checkTransportLog (argv[2], argv[3], argv[4], argc == 6 ? argv[5] : "");
    if (mode == "jack-takes" && argc == 2)
        return listJackTakes();
    if (mode == "jack-take" && (argc == 8 || argc == 9))
    {
        const std::string pace = argv[7];
        const auto anchor = runAnchorNamed (argv[6]);
        if (anchor && (pace == "freewheel" || pace == "realtime"))
            return checkJackTake (argv[2], argv[3], argv[4], argv[5], *anchor, pace == "freewheel",
                                  argc == 9 ? argv[8] : "");
    }

    std::cerr << "usage: TamborixHostProbe jack SERVER PLUGIN_MIDI_IN PLUGIN_MIDI_OUT\n"
                 "       TamborixHostProbe midi-file FILE MIN_SECONDS\n"
                 "       TamborixHostProbe transport-log STEPS LOG NAME [SHIFTS]\n"
                 "       TamborixHostProbe jack-takes\n"
                 "       TamborixHostProbe jack-take SERVER PLUGIN_MIDI_IN PLUGIN_MIDI_OUT TAKE song|bar "
                 "freewheel|realtime [LOG]\n";
    return 2;
}
