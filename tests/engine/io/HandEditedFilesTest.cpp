// Map and settings files that a person edited or another program saved: each
// reads as JUCE's parser alone reads it, and so as it did before the edit.
#include <gtest/gtest.h>

#include "engine/io/ApplicationSettings.h"
#include "engine/io/MidiMap.h"
#include "engine/io/XmlDocumentCheck.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/HandEditedXml.h"
#include "tests/support/SentinelMidiMap.h"
#include "tests/support/TemporaryHome.h"

using fileSystemTesting::bytesOf;
using fileSystemTesting::stringOf;
using fileSystemTesting::writeBytes;

namespace
{
// Builds on the white-keys map, putting markup characters and non-ASCII text into the map name and
// one track name. The written file therefore holds the escaped forms that the edits below search
// for and rewrite.
MidiMap editedMap()
{
    auto map = makeWhiteKeysMidiMap();
    map.name = juce::String::fromUTF8 ("Caf\xc3\xa9 <Live>");
    map.trackNames[2] = juce::String::fromUTF8 ("Hi-hat \xc3\xa9t\xc3\xa9");
    return map;
}
} // namespace

// Each edit rewrites the bytes the writer produced. Reading the edited file must give back exactly
// the map that was written, and JUCE's parser on its own must read the file the same way.
TEST (HandEditedFiles, AMidiMapReadsAsItDidBeforeTheEdit)
{
    TemporaryHome home;
    const auto original = home.home().getChildFile ("Original.xml");
    const auto expected = editedMap();
    ASSERT_TRUE (writeMidiMapFile (original, expected));
    const auto written = stringOf (bytesOf (original));

    // The shared content-keeping edits come first, followed by edits for the map file. One gives
    // an attribute twice, where the first must win. One puts a raw '<' in an attribute value. One
    // spells a hex reference with a capital X.
    auto edits = handEditedXml::editsThatKeepTheContent();
    edits.push_back (handEditedXml::replacing ("a note given twice, the first counts", "note=\"36\"",
                                               "note=\"36\" note=\"40\""));
    edits.push_back (handEditedXml::replacing ("the map's name given twice, the first counts",
                                               "name=\"Caf&#233; &lt;Live&gt;\"",
                                               "name=\"Caf&#233; &lt;Live&gt;\" name=\"Other\""));
    edits.push_back (handEditedXml::replacing ("a raw '<' in the map's name", "&lt;Live", "<Live"));
    edits.push_back (handEditedXml::replacing ("a hex reference with a capital X", "Caf&#233;", "Caf&#XE9;"));

    for (const auto& [description, edit] : edits)
    {
        SCOPED_TRACE (description);
        // The same file name is written over on each pass, so every case reads only its own edit.
        const auto file = home.home().getChildFile ("Edited.xml");
        ASSERT_TRUE (writeBytes (file, edit (written)));

        // Starting from the sentinel map rather than a default one means the comparison below can
        // only pass if the read really filled the map.
        auto map = sentinelMidiMap();
        EXPECT_TRUE (readMidiMapFile (file, map));
        EXPECT_EQ (map, expected);
        handEditedXml::expectJuceAloneReadsTheSame (file);
    }
}

// Values are stored through the setters and the file is edited. Each getter must then return the
// stored value, and a plain PropertiesFile opened with the same options must agree key by key.
TEST (HandEditedFiles, ASettingsFileReadsAsJucesPropertiesFileReadsIt)
{
    TemporaryHome home;
    {
        const auto settings = openSettingsFile();
        setDefaultMidiMap (*settings, juce::String::fromUTF8 ("Caf\xc3\xa9 <Live>.xml"));
        setUiScale (*settings, 1.5f);
        setShowStepsOnTrackPads (*settings, false);
        setEnablePreviewDuringPlayback (*settings, true);
    }
    const auto written = stringOf (bytesOf (home.settingsFile()));
    const juce::StringArray keys{"defaultMidiMap", "uiScale", "showStepsOnTrackPads",
                                 "enablePreviewDuringPlayback"};

    auto edits = handEditedXml::editsThatKeepTheContent();
    edits.push_back (handEditedXml::replacing ("a value given twice, the first counts", "val=\"1.5\"",
                                               "val=\"1.5\" val=\"2\""));
    edits.push_back (handEditedXml::replacing ("a raw '<' in a value", "&lt;Live", "<Live"));
    edits.push_back (handEditedXml::replacing ("a hex reference with a capital X", "Caf&#233;", "Caf&#XE9;"));

    for (const auto& [description, edit] : edits)
    {
        SCOPED_TRACE (description);
        const auto bytes = edit (written);
        ASSERT_TRUE (writeBytes (home.settingsFile(), bytes));

        const auto settings = openSettingsFile();
        EXPECT_EQ (getDefaultMidiMap (*settings), juce::String::fromUTF8 ("Caf\xc3\xa9 <Live>.xml"));
        EXPECT_EQ (getUiScale (*settings), 1.5f);
        EXPECT_FALSE (getShowStepsOnTrackPads (*settings));
        EXPECT_TRUE (getEnablePreviewDuringPlayback (*settings));

        {
            // "<absent>" as the default for both readers makes a key that only one side sees show
            // up as a difference.
            const juce::PropertiesFile juceAlone (home.settingsFile(), getSettingsOptions());
            for (const auto& key : keys)
                EXPECT_EQ (settings->getValue (key, "<absent>"), juceAlone.getValue (key, "<absent>")) << key;
        }
        // Checked after both handles are gone, so a rewrite of the edited bytes on opening or on
        // closing would be caught.
        EXPECT_EQ (stringOf (bytesOf (home.settingsFile())), bytes) << "reading wrote over the file";
    }
}
