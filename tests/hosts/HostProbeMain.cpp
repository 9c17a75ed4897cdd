// Drives and checks the plugin in real hosts:
//   TamborixHostProbe jack SERVER PLUGIN_MIDI_IN PLUGIN_MIDI_OUT
//       rolls a JACK transport at 120 bpm from frame 0 and checks the plugin's
//       output, and that a message sent into the plugin comes out at its frame;
//   TamborixHostProbe midi-file FILE MIN_SECONDS
//       checks a MIDI file a host recorded from the plugin at 120 bpm, which
//       must hold at least MIN_SECONDS of it.
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "tests/hosts/DemoPatternCheck.h"
#include "tests/hosts/JackTransportProbe.h"
#include "tests/hosts/StandardMidiFile.h"

namespace
{
constexpr double bpm = 120.0;
constexpr double gateSeconds = 0.025;
constexpr double jackSeconds = 4.0;
constexpr int64_t probeFrame = 30017;               // deliberately off the sixteenth grid
constexpr TimedMidi probeMessage{0, 0x90, 60, 100}; // channel 1: no route of the plugin takes it

int report (const std::vector<std::string>& faults, const std::string& what)
{
    for (const auto& fault : faults)
        std::cout << what << ": " << fault << "\n";
    if (faults.empty())
        std::cout << what << ": the demo pattern played on its grid, each note once\n";
    return faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}

int checkJack (const std::string& server, const std::string& pluginIn, const std::string& pluginOut)
{
    JackTransportProbe::Settings settings{server,      pluginIn,   pluginOut,   bpm,
                                          jackSeconds, probeFrame, probeMessage};
    JackTransportProbe probe (settings);
    if (std::string error; !probe.run (error))
    {
        std::cout << "jack: " << error << "\n";
        return EXIT_FAILURE;
    }

    const auto rate = probe.sampleRate();
    const auto gate = std::round (gateSeconds * rate);
    // The gate counts down block by block: a note ends between one gate and one
    // gate plus a block after it starts, the host's block being at most 8192.
    const DemoPatternCheck check (
        {rate * 60.0 / bpm / 4.0, 1.0, gate - 1.0, gate + 8192.0, probe.framesRolled()});

    std::vector<TimedMidi> drumEvents;
    int probesHeard = 0;
    for (const auto& event : probe.recorded())
    {
        if (event.status == probeMessage.status && event.data1 == probeMessage.data1)
        {
            if (event.time == probeFrame && event.data2 == probeMessage.data2)
                ++probesHeard;
            else
                std::cout << "jack: the message sent in came out at frame " << event.time << "\n";
            continue;
        }
        drumEvents.push_back (event);
    }

    auto faults = check.check (drumEvents);
    if (probesHeard != 1)
        faults.push_back ("the message sent in at frame " + std::to_string (probeFrame) + " came out " +
                          std::to_string (probesHeard) + " times there");
    return report (faults, "jack");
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
    return report (check.check (file->events), "midi-file");
}
} // namespace

int main (int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "jack" && argc == 5)
        return checkJack (argv[2], argv[3], argv[4]);
    if (mode == "midi-file" && argc == 4)
        return checkMidiFile (argv[2], std::atof (argv[3]));

    std::cerr << "usage: TamborixHostProbe jack SERVER PLUGIN_MIDI_IN PLUGIN_MIDI_OUT\n"
                 "       TamborixHostProbe midi-file FILE MIN_SECONDS\n";
    return 2;
}
