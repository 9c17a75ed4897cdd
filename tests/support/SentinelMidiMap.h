#pragma once

#include "engine/io/MidiMap.h"

/** A map no file in the tests holds, so a refused read shows as "untouched". */
inline MidiMap sentinelMidiMap()
{
    MidiMap map;
    map.name = "untouched";
    map.notes.fill (1);
    return map;
}
