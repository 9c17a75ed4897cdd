#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/hosts/DemoPatternCheck.h"

/** The channel messages of a Standard MIDI File, with times in ticks from the
    start of the file, all tracks merged in time order. */
struct StandardMidiFile
{
    int ticksPerQuarter = 0;
    std::vector<TimedMidi> events;

    /** Reads a file of format 0 or 1 with a ticks-per-quarter time base. */
    static std::optional<StandardMidiFile> read (const std::string& path, std::string& error);
};
