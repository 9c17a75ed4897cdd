// Reads arbitrary bytes as a MIDI map file. A refused file leaves the map it
// was given untouched; an accepted map holds notes in range and reads back
// the same after it is written out.
#include "engine/io/MidiMap.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/SentinelMidiMap.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = writeFuzzFile ("Fuzzed.xml", data, size);

    auto map = sentinelMidiMap();
    if (!readMidiMapFile (file, map))
    {
        FUZZ_CHECK (map == sentinelMidiMap());
        return 0;
    }

    for (const auto note : map.notes)
        FUZZ_CHECK (note >= 0 && note <= 127);

    const auto written = file.getSiblingFile ("Written.xml");
    FUZZ_CHECK (writeMidiMapFile (written, map));
    MidiMap again;
    FUZZ_CHECK (readMidiMapFile (written, again));
    FUZZ_CHECK (again == map);
    return 0;
}
