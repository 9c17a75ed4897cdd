#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/hosts/TempoMap.h"
#include "tests/hosts/TransportLogCheck.h"

/** One part of a take a JACK timebase master plays: how it begins, the tempo
    map whose positions it writes, and how many samples the transport rolls in it. */
struct TransportLeg
{
    enum class Entry
    {
        start,     // from a stopped transport at frame (the first leg only)
        locate,    // to frame while rolling
        changeMap, // while the sample count runs on: the same frame now lies elsewhere in the song
    };

    Entry entry;
    int64_t frame; // where a start or a locate puts the transport
    TempoMap map;
    int64_t rollFrames;
};

using TransportScript = std::vector<TransportLeg>;

/** Where a run that starts past a meter change is expected to be: the quarters
    counted from the song's start through every meter, or the quarters bar and
    beat give as if the meter there had held from bar 1. While the transport
    rolls on, the quarters always run on through a meter change. */
enum class RunAnchor
{
    songQuarters,
    meterFromBarOne,
};

std::optional<RunAnchor> runAnchorNamed (const std::string& name);

/** The samples where steps 0, 1, 2... of the pattern (step k at quarter k / 4
    of the run's count) fall for a run of the leg that starts at a sample, up to
    the first one at or after end; the leg's map is extended back before sample
    0 for steps the run's count puts there. */
std::vector<int64_t> stepSamplesOfRun (const TransportLeg& leg, RunAnchor anchor, int64_t start, int64_t end);

/** How far a step may lie from where the take's maps put it: a few samples of
    rounding, and with coarse ticks a whole tick more, since a position
    truncated to a tick cannot say where in the tick the song stands. */
int64_t toleranceOf (const TransportScript& script);

/** The leg whose map wrote the position a cycle at a frame carried, looking
    from the leg of the cycle before on; nullopt when no leg from there wrote it. */
std::optional<size_t> legWriting (const TransportScript& script, size_t from, int64_t frame,
                                  const BarBeatTick& position);

/** A cycle as a recorder after the plugin saw it. */
struct RecordedCycle
{
    HostCycle cycle; // its leg not told yet
    std::optional<BarBeatTick> position;
    size_t firstEvent; // the index of the plugin's first message in the cycle
};

/** The log of a take, every rolling cycle in the leg whose map wrote its
    position; a fault for each cycle whose position no leg from the one before
    on writes. Stopped cycles stay in the leg before them. */
TransportLog transportLogOf (const TransportScript& script, const std::vector<RecordedCycle>& cycles,
                             const std::vector<TimedMidi>& events, std::vector<std::string>& faults);

/** A take of the project's own timebase master, laid out for a sample rate. */
struct JackScenario
{
    std::string name;
    TransportScript script;
};

/** Every take the jalv check knows, at a sample rate. The tempo and meter
    changes fall on steps of the pattern, where a host that reports at the
    start of the next cycle leaves no step after a change unreported, at any
    period up to a sixteenth at the fastest tempo. */
std::vector<JackScenario> jackScenarios (double sampleRate);
