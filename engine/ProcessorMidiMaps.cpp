#include "engine/TamborixAudioProcessor.h"
#include "engine/io/ApplicationSettings.h"
#include "engine/io/PlainFileName.h"

namespace
{
juce::String resolveMidiMapAlias (const juce::String& mapId)
{
    if (mapId == "chromatic")
        return "Chromatic.xml";
    if (mapId == "whitekeys")
        return "White Keys.xml";
    return mapId;
}

/** The file name part of an id taken as a path, without its extension. */
juce::String fileNameWithoutExtension (const juce::String& path)
{
    const auto nameStart =
        juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar (juce::File::getSeparatorChar())) + 1;
    const auto lastDot = path.lastIndexOfChar ('.');
    return lastDot > nameStart ? path.substring (nameStart, lastDot) : path.substring (nameStart);
}
} // namespace

void TamborixAudioProcessor::loadMidiMap (const juce::String& mapId)
{
    const auto settings = openSettingsFile();
    const auto folder = getMidiMapsFolder (*settings);
    ensureBuiltInMidiMaps (folder);

    // Ids arrive from host projects and the settings file: anything but a plain
    // file name could reach files outside the maps folder, so it loads nothing.
    const auto file = plainFileIn (folder, resolveMidiMapAlias (mapId));
    if (file == juce::File())
        return;

    MidiMap map;
    if (!readMidiMapFile (file, map))
        return;

    setTrackNotes (map);
    for (int t = 0; t < numTracks; ++t)
        setTrackName (t, map.trackNames[(size_t)t]);

    midiMapId = file.getFileName();
    midiMapModified = false;
}

MidiMap TamborixAudioProcessor::exportMidiMap() const
{
    MidiMap map;
    map.name = fileNameWithoutExtension (midiMapId);
    for (int t = 0; t < numTracks; ++t)
    {
        map.notes[(size_t)t] = getTrackNote (t);
        map.trackNames[(size_t)t] = getTrackName (t);
    }
    return map;
}

void TamborixAudioProcessor::setTrackNotes (const MidiMap& map)
{
    for (size_t t = 0; t < tracks.size(); ++t)
        tracks[t].midiNote.store (juce::jlimit (0, 127, map.notes[t]), std::memory_order_relaxed);
}

juce::String TamborixAudioProcessor::getMidiMapId() const
{
    return midiMapId;
}
