/*
 * Builds, writes and reads MIDI note maps as XML documents with a TamborixMidiMap root and one
 * Track child per track. Writing refuses names that are not valid UTF-8, renders the XML, and
 * parses that text back through the same validator reading uses; it replaces the file only when
 * the result matches the map byte for byte. Reading goes through the checked XML parser.
 * readMidiMapElement then fills a working copy and hands it out only when every track index
 * appears exactly once with a note from 0 to 127.
 */
#include "engine/io/MidiMap.h"

#include "engine/io/NumberText.h"
#include "engine/io/Utf8Text.h"
#include "engine/io/WholeFileWriter.h"
#include "engine/io/XmlDocumentCheck.h"

#include <algorithm>

namespace
{

// One name per track in track order; makeBuiltInMap takes entry t for track t, so this list must
// hold at least numTracks names.
const juce::StringArray builtInTrackNames{"Kick", "Snare", "CHH", "OHH", "LTom", "MTom", "Marac", "Clap"};

MidiMap makeBuiltInMap (const juce::String& name, const decltype (MidiMap::notes)& notes)
{
    MidiMap map;
    map.name = name;
    map.notes = notes;
    for (size_t t = 0; t < map.trackNames.size(); ++t)
        map.trackNames[t] = builtInTrackNames[(int)t];
    return map;
}

bool inRange (int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

/** Validates a parsed map document; the root's name, when it has none, is the
    fallback name. */
bool readMidiMapElement (const juce::XmlElement* root, const juce::String& fallbackName, MidiMap& map)
{
    if (root == nullptr || root->getTagName() != "TamborixMidiMap")
        return false;

    MidiMap working;
    // Marks each index already given, so a repeated index, or any index never given, refuses the
    // document.
    std::array<bool, MidiMap::numTracks> seen{};

    // A name attribute that is present but empty stays empty; only a missing one takes the
    // fallback, which readMidiMapFile passes as the file name without its extension.
    working.name = root->hasAttribute ("name") ? root->getStringAttribute ("name") : fallbackName;

    for (const auto* track : root->getChildIterator())
    {
        // Children with other tags are skipped, not refused.
        if (track->getTagName() != "Track")
            continue;

        if (!track->hasAttribute ("index"))
            return false;

        // Read as atoi would: "7abc" gives 7 and text with no digits gives 0. An out-of-range
        // number saturates, so "4294967297" gives 2^31 and fails the range check instead of
        // wrapping to 1.
        const auto index = readLeadingInteger (track->getStringAttribute ("index"));
        if (!inRange (index, 0, MidiMap::numTracks - 1) || seen[(size_t)index])
            return false;

        if (!track->hasAttribute ("note"))
            return false;

        const auto note = readLeadingInteger (track->getStringAttribute ("note"));
        if (!inRange (note, 0, 127))
            return false;

        working.notes[(size_t)index] = static_cast<int32_t> (note);
        // A Track without a name attribute gets an empty name.
        working.trackNames[(size_t)index] = track->getStringAttribute ("name");
        seen[(size_t)index] = true;
    }

    // Any false left in seen means some track index never appeared.
    if (std::find (seen.begin(), seen.end(), false) != seen.end())
        return false;

    // The caller's map is assigned only here, after every check passed.
    map = working;
    return true;
}

bool hasOnlyValidText (const MidiMap& map)
{
    return isValidUtf8 (map.name) && std::all_of (map.trackNames.begin(), map.trackNames.end(),
                                                  [] (const auto& n) { return isValidUtf8 (n); });
}

/** Byte for byte: MidiMap's own comparison decodes its names, and different
    invalid bytes decode alike. */
bool isSameMap (const MidiMap& a, const MidiMap& b)
{
    return isSameText (a.name, b.name) && a.notes == b.notes &&
           std::equal (a.trackNames.begin(), a.trackNames.end(), b.trackNames.begin(), isSameText);
}

/** Whether the written text loads again as this very map. */
bool readsBackAs (const juce::MemoryBlock& text, const MidiMap& map)
{
    const auto root = parseXmlBytesSafely (text);
    MidiMap readBack;
    // The writer always sets a name attribute, so the empty fallback never decides the name
    // compared here.
    return readMidiMapElement (root.get(), {}, readBack) && isSameMap (readBack, map);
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
    return makeBuiltInMap ("Chromatic", {36, 37, 38, 39, 40, 41, 42, 43});
}

MidiMap makeWhiteKeysMidiMap()
{
    return makeBuiltInMap ("White Keys", {36, 38, 40, 41, 43, 45, 47, 48});
}

bool writeMidiMapFile (const juce::File& file, const MidiMap& map)
{
    // Names that are not valid UTF-8 would not read back as they are.
    if (!hasOnlyValidText (map))
        return false;

    juce::XmlElement root ("TamborixMidiMap");
    root.setAttribute ("name", map.name);

    // Every track is written with the index, name and note attributes that readMidiMapElement
    // requires.
    for (int t = 0; t < MidiMap::numTracks; ++t)
    {
        auto* track = root.createNewChildElement ("Track");
        track->setAttribute ("index", t);
        track->setAttribute ("name", map.trackNames[(size_t)t]);
        track->setAttribute ("note", map.notes[(size_t)t]);
    }

    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat());

    // A name JUCE cannot carry through XML unchanged would come back as another
    // name, or make the whole file unreadable: such a map is not written.
    if (!readsBackAs (text.getMemoryBlock(), map))
        return false;

    // The bytes written are the very ones that were just read back and compared.
    return replaceFileWhole (file, text.getData(), text.getDataSize());
}

void writeMidiMapFileIfMissing (const juce::File& folder, const juce::String& fileName, const MidiMap& map)
{
    const auto file = folder.getChildFile (fileName);
    // An existing file is kept even if it no longer reads as a map; a failed write is not reported
    // here.
    if (!file.existsAsFile())
        writeMidiMapFile (file, map);
}

void ensureBuiltInMidiMaps (const juce::File& folder)
{
    // JUCE's createDirectory succeeds for a folder that already exists, so only a folder that
    // cannot be made stops the writes.
    if (folder.createDirectory().failed())
        return;

    writeMidiMapFileIfMissing (folder, "Chromatic.xml", makeChromaticMidiMap());
    writeMidiMapFileIfMissing (folder, "White Keys.xml", makeWhiteKeysMidiMap());
}

bool readMidiMapFile (const juce::File& file, MidiMap& map)
{
    // A refused or unreadable file gives nullptr, which readMidiMapElement rejects, leaving the
    // map untouched.
    const auto root = parseXmlFileSafely (file);
    return readMidiMapElement (root.get(), file.getFileNameWithoutExtension(), map);
}
