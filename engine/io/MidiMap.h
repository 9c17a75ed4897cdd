#pragma once

#include <array>
#include <cstdint>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/io/SettingsFile.h"

/** A MIDI note map: the eight tracks' notes and display names in one record. */
struct MidiMap
{
    /** The tracks a map names and tunes: every track of the sequencer. */
    static constexpr int numTracks = 8;

    juce::String name;
    std::array<juce::String, numTracks> trackNames;
    std::array<int32_t, numTracks> notes{36, 37, 38, 39, 40, 41, 42, 43};

    bool operator== (const MidiMap&) const = default;
};

/** The "MidiMaps" folder beside the settings file, created when missing. */
juce::File getMidiMapsFolder (const SettingsFile& settings);

MidiMap makeChromaticMidiMap();
MidiMap makeWhiteKeysMidiMap();

/** Writes the map as XML, replacing any file there whole or not at all; false
    when the write failed. A map whose text would not read back exactly as it
    is (a name that is not valid UTF-8, say) is not written at all. */
bool writeMidiMapFile (const juce::File& file, const MidiMap& map);
void writeMidiMapFileIfMissing (const juce::File& folder, const juce::String& fileName, const MidiMap& map);

/** Puts the two built-in map files back into the folder when they are missing;
    a file the user edited is left alone. */
void ensureBuiltInMidiMaps (const juce::File& folder);

/** Reads and validates a map file. One bad value refuses the whole file, and
    then the map passed in is left untouched. */
bool readMidiMapFile (const juce::File& file, MidiMap& map);
