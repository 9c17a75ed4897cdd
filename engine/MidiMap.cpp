/*
 * Reads, writes and locates the XML files that give each of the eight tracks a MIDI note and a
 * name. Built-in maps are made in memory and written into the maps folder only where their file is
 * missing. readMidiMapFile checks a file in full before handing its map on, and midiMapFileIn
 * turns a name into a file that stays inside the folder.
 */
#include "engine/MidiMap.h"

#include "engine/XmlDocumentCheck.h"

#include <limits>

namespace
{
constexpr int numTracks = 8;
const juce::StringArray builtInTrackNames{"Kick", "Snare", "CHH", "OHH", "LTom", "MTom", "Marac", "Clap"};

MidiMap makeBuiltInMap (const juce::String& name, const std::array<int32_t, 8>& notes)
{
    MidiMap map;
    map.name = name;
    map.notes = notes;
    for (size_t t = 0; t < map.trackNames.size(); ++t)
        map.trackNames[t] = builtInTrackNames[(int)t];
    return map;
}

bool isAsciiSpace (juce::juce_wchar c)
{
    // Space, or tab through carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** Reads a decimal integer the way atoi does: leading white space, an optional
    sign, then digits up to the first non-digit; no digits read as 0. Values
    too large for an int saturate instead of overflowing. */
int64_t parseLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isAsciiSpace (*p))
        ++p;

    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // One past the largest int, so the negated result still reaches the smallest int; "
    // -99999999999" reads as -2147483648.
    constexpr int64_t limit = int64_t{std::numeric_limits<int>::max()} + 1;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (*p - '0'));

    return negative ? -value : value;
}

bool inRange (int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

bool isPlainMidiMapFileName (const juce::String& fileName)
{
    // Only the separators end a file name: a backslash or a leading "~" is an
    // ordinary character of a name here, and the maps folder lists such files.
    return fileName.isNotEmpty() && fileName != "." && fileName != ".." && !fileName.containsChar ('/') &&
           !fileName.containsChar (juce::File::getSeparatorChar());
}
} // namespace

juce::File getMidiMapsFolder (const SettingsFile& settings)
{
    const auto folder = settings.getFile().getParentDirectory().getChildFile ("MidiMaps");
    if (folder.getFullPathName().isEmpty() || !folder.exists())
        folder.createDirectory();
    return folder;
}

MidiMap makeChromaticMidiMap()
{
    // Eight consecutive notes from 36.
    return makeBuiltInMap ("Chromatic", {36, 37, 38, 39, 40, 41, 42, 43});
}

MidiMap makeWhiteKeysMidiMap()
{
    // The white keys from 36 to 48.
    return makeBuiltInMap ("White Keys", {36, 38, 40, 41, 43, 45, 47, 48});
}

bool writeMidiMapFile (const juce::File& file, const MidiMap& map)
{
    juce::XmlElement root ("TamborixMidiMap");
    root.setAttribute ("name", map.name);

    for (int t = 0; t < numTracks; ++t)
    {
        auto* track = root.createNewChildElement ("Track");
        // Each track writes its index, name and note, the attributes readMidiMapFile asks for.
        track->setAttribute ("index", t);
        track->setAttribute ("name", map.trackNames[(size_t)t]);
        track->setAttribute ("note", map.notes[(size_t)t]);
    }

    return root.writeTo (file, juce::XmlElement::TextFormat());
}

void writeMidiMapFileIfMissing (const juce::File& folder, const juce::String& fileName, const MidiMap& map)
{
    const auto file = folder.getChildFile (fileName);
    // An existing file, edited or not, is left as it is.
    if (!file.existsAsFile())
        writeMidiMapFile (file, map);
}

void ensureBuiltInMidiMaps (const juce::File& folder)
{
    // Without a folder nothing is written.
    if (folder.createDirectory().failed())
        return;

    writeMidiMapFileIfMissing (folder, "Chromatic.xml", makeChromaticMidiMap());
    writeMidiMapFileIfMissing (folder, "White Keys.xml", makeWhiteKeysMidiMap());
}

bool readMidiMapFile (const juce::File& file, MidiMap& map)
{
    const auto root = parseXmlFileSafely (file);
    if (root == nullptr || root->getTagName() != "TamborixMidiMap")
        return false;

    // Filled apart from map, which is assigned only once the whole file has passed, so a failed
    // read leaves it as it was.
    MidiMap working;
    std::array<bool, numTracks> seen{};

    // Without a name attribute the map takes the file's name less its extension.
    working.name =
        root->hasAttribute ("name") ? root->getStringAttribute ("name") : file.getFileNameWithoutExtension();

    // Children other than Track are skipped, but any Track without a usable index or note fails
    // the whole file.
    for (const auto* track : root->getChildIterator())
    {
        if (track->getTagName() != "Track")
            continue;

        if (!track->hasAttribute ("index"))
            return false;

        // Parsed like atoi, so " 3x" reads as 3; an index outside 0 to 7, or one already seen,
        // fails the file.
        const auto index = parseLeadingInteger (track->getStringAttribute ("index"));
        if (!inRange (index, 0, numTracks - 1) || seen[(size_t)index])
            return false;

        if (!track->hasAttribute ("note"))
            return false;

        const auto note = parseLeadingInteger (track->getStringAttribute ("note"));
        if (!inRange (note, 0, 127))
            return false;

        working.notes[(size_t)index] = static_cast<int32_t> (note);
        working.trackNames[(size_t)index] = track->getStringAttribute ("name");
        seen[(size_t)index] = true;
    }

    // Every index 0 to 7 must have appeared exactly once; with duplicates already refused, eight
    // Track elements are needed.
    if (std::find (seen.begin(), seen.end(), false) != seen.end())
        return false;

    map = working;
    return true;
}

juce::File midiMapFileIn (const juce::File& folder, const juce::String& fileName)
{
    // An empty name, ".", "..", or a name with a separator gives a default-constructed File.
    if (!isPlainMidiMapFileName (fileName))
        return {};

    // Joined as text: File::getChildFile would take a name starting with "~"
    // for a home folder and leave the maps folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    // The parent check refuses any result that does not lie directly in the folder.
    return file.getParentDirectory() == folder ? file : juce::File();
}
