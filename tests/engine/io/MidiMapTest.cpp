/*
 * Checks how MIDI map files are written and read. It covers the exact bytes of the built-in maps,
 * the wrapping and escaping of written attributes, and the refusal to write text that would not
 * read back. It also covers how exports and built-in files behave when the disk fills, and the
 * reader's rules for the root, Track elements, indexes, notes and unsafe bytes. Every test works
 * under a TemporaryHome. Documents come from validTrackElements and mapDocument through the
 * MidiMapFiles fixture. Reads start from the sentinel map, so a refused read can be seen to leave
 * its target unchanged.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/io/ApplicationSettings.h"
#include "engine/io/MidiMap.h"
#include "tests/support/BuiltInMidiMapFiles.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/SentinelMidiMap.h"
#include "tests/support/TemporaryHome.h"

using namespace fileSystemTesting;

namespace
{
/** A map file whose Track for index i carries note 60 + i and name "T" + i,
    with any element text replaced by the overrides. */
std::vector<std::string> validTrackElements()
{
    std::vector<std::string> tracks;
    // Gives eight Tracks with indexes 0 to 7. For example, index 3 carries note 63 and name "T3",
    // which is what the first reader case checks.
    for (int i = 0; i < 8; ++i)
        tracks.push_back ("<Track index=\"" + std::to_string (i) + "\" name=\"T" + std::to_string (i) +
                          "\" note=\"" + std::to_string (60 + i) + "\"/>");
    return tracks;
}

// Puts an XML declaration and a root element around the Track lines. Tests can change rootTag to
// misspell the root, or pass "" as rootAttributes to drop the name attribute altogether.
std::string mapDocument (const std::vector<std::string>& tracks,
                         const std::string& rootTag = "TamborixMidiMap",
                         const std::string& rootAttributes = " name=\"Test Map\"")
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + rootAttributes + ">\n";
    for (const auto& track : tracks)
        text += "  " + track + "\n";
    return text + "</" + rootTag + ">\n";
}

class MidiMapFiles : public ::testing::Test
{
protected:
    juce::File writeFile (const juce::String& name, const std::string& text)
    {
        const auto file = home.home().getChildFile (name);
        // The std::string is decoded as UTF-8 before JUCE writes it, so tests can spell non-ASCII
        // names as UTF-8 bytes.
        file.replaceWithText (juce::String::fromUTF8 (text.c_str()));
        return file;
    }

    TemporaryHome home;
};
} // namespace

// The files that ensureBuiltInMidiMaps writes must equal the reference texts byte for byte.
// Reading them back must give the maps that the make functions build.
TEST_F (MidiMapFiles, BuiltInFilesAreWrittenByteExactAndReadBackEqual)
{
    const auto folder = home.mapsFolder();
    ensureBuiltInMidiMaps (folder);

    EXPECT_EQ (bytesOf (folder.getChildFile ("Chromatic.xml")).toString(), chromaticFileText);
    EXPECT_EQ (bytesOf (folder.getChildFile ("White Keys.xml")).toString(), whiteKeysFileText);

    MidiMap chromatic, whiteKeys;
    ASSERT_TRUE (readMidiMapFile (folder.getChildFile ("Chromatic.xml"), chromatic));
    ASSERT_TRUE (readMidiMapFile (folder.getChildFile ("White Keys.xml"), whiteKeys));
    EXPECT_EQ (chromatic, makeChromaticMidiMap());
    EXPECT_EQ (whiteKeys, makeWhiteKeysMidiMap());
}

TEST_F (MidiMapFiles, LongAttributesWrapAfterSixtyColumnsAndOddTextSurvivesARoundTrip)
{
    auto map = makeChromaticMidiMap();
    // The name mixes a quote, an ampersand, angle brackets, an apostrophe and non-ASCII bytes.
    // Track 1 has spaces at both ends and track 2 is empty. The round trip must neither lose an
    // escape nor trim or drop a value.
    map.name = "Quotes \" & <angles> 'n' Umlaut \xc3\xbc";
    map.trackNames[0] = juce::String::repeatedString ("A", 52);
    map.trackNames[1] = " padded ";
    map.trackNames[2] = {};

    const auto file = home.home().getChildFile ("Wrapped.xml");
    ASSERT_TRUE (writeMidiMapFile (file, map));

    // The attributes of the first Track run to 70 columns after the name, so
    // "note" moves to a line indented past the tag name.
    const auto expectedFirstTrack = "  <Track index=\"0\" name=\"" + juce::String::repeatedString ("A", 52) +
                                    "\"\r\n         note=\"36\"/>\r\n";
    // The whole file is printed on failure, so the actual line breaks can be seen.
    EXPECT_TRUE (bytesOf (file).toString().contains (expectedFirstTrack)) << bytesOf (file).toString();

    MidiMap readBack;
    ASSERT_TRUE (readMidiMapFile (file, readBack));
    EXPECT_EQ (readBack, map);
}

// The old contents are longer than the map text, so the exact comparison shows that no tail of
// them survives the write.
TEST_F (MidiMapFiles, WriteReplacesAnExistingFileAndFailsWhereNoFileCanBe)
{
    const auto file = home.home().getChildFile ("Map.xml");
    file.replaceWithText ("old contents that are longer than the map file would ever be .........");
    ASSERT_TRUE (writeMidiMapFile (file, makeChromaticMidiMap()));
    EXPECT_EQ (bytesOf (file).toString(), chromaticFileText);

    // A path inside a folder that does not exist must make the write return false.
    EXPECT_FALSE (
        writeMidiMapFile (home.home().getChildFile ("missing-folder/Map.xml"), makeChromaticMidiMap()));
}

// Each case changes the chromatic map. The writer must give the same answer whether it replaces a
// file or creates a new one. A refused write must leave no trace on disk: the old "old" text stays
// and no New.xml appears.
TEST_F (MidiMapFiles, AMapWhoseTextWouldNotReadBackIsNotWrittenAtAll)
{
    struct Case
    {
        const char* description;
        std::function<void (MidiMap&)> change;
        bool written;
    };
    const std::vector<Case> cases{
        {"accents, CJK and an emoji",
         [] (MidiMap& m)
         {
             m.name = rawText ("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
             m.trackNames[7] = rawText ("\xF0\x9F\xA5\x81");
         },
         true},
        {"an encoded surrogate in a track name",
         [] (MidiMap& m) { m.trackNames[0] = rawText ("Kick\xED\xA0\x80"); }, false},
        {"a track name beyond U+10FFFF",
         [] (MidiMap& m) { m.trackNames[3] = rawText ("Kick\xF7\xBF\xBF\xBF"); }, false},
        {"a Latin-1 map name", [] (MidiMap& m) { m.name = rawText ("Caf\xE9"); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto map = makeChromaticMidiMap();
        c.change (map);
        const auto file = home.home().getChildFile ("Map.xml");
        // Reset each pass so that a refused write cannot be confused with an earlier case's
        // output.
        ASSERT_TRUE (file.replaceWithText ("old"));

        EXPECT_EQ (writeMidiMapFile (file, map), c.written);
        EXPECT_EQ (writeMidiMapFile (home.home().getChildFile ("New.xml"), map), c.written);

        MidiMap readBack;
        if (c.written)
        {
            ASSERT_TRUE (readMidiMapFile (file, readBack));
            EXPECT_EQ (readBack, map);
        }
        else
        {
            EXPECT_EQ (file.loadFileAsString(), "old");
            EXPECT_FALSE (home.home().getChildFile ("New.xml").exists());
        }
        // Removed every pass so that the next case's exists() check starts from nothing.
        home.home().getChildFile ("New.xml").deleteFile();
    }
}

// While the size limit of 100 is in force, both the export and the built-in writes must fail. The
// export keeps its earlier bytes and no half-written built-in file appears. Once the limit is
// gone, ensureBuiltInMidiMaps fills in what is missing.
TEST_F (MidiMapFiles, AFullDiskLeavesExportedAndBuiltInMapsWholeOrAbsent)
{
    const auto folder = home.mapsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto exported = folder.getChildFile ("Kit.xml");
    ASSERT_TRUE (writeMidiMapFile (exported, makeWhiteKeysMidiMap()));
    const auto before = bytesOf (exported);

    // Starts true, so the EXPECT_FALSE below only passes if the limited write really ran and
    // returned false.
    bool written = true;
    {
        const ScopedFileSizeLimit limit (100);
        written = writeMidiMapFile (exported, makeChromaticMidiMap());
        ensureBuiltInMidiMaps (folder);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (bytesOf (exported), before);
    // Only the earlier export is present, so no temporary or partial file was left in the folder.
    EXPECT_EQ (namesIn (folder), std::vector<std::string>{"Kit.xml"});

    // With room again, the next call writes the missing built-in maps.
    ensureBuiltInMidiMaps (folder);
    EXPECT_EQ (bytesOf (folder.getChildFile ("Chromatic.xml")).toString(), chromaticFileText);
    EXPECT_EQ (bytesOf (folder.getChildFile ("White Keys.xml")).toString(), whiteKeysFileText);
}

// Each case edits the eight valid Track lines and expects the read to succeed or fail. On success,
// one index is checked for its note and name. On failure, the sentinel map must be untouched.
TEST_F (MidiMapFiles, ReaderAcceptsOrRefusesByItsRules)
{
    struct Case
    {
        const char* description;
        std::function<void (std::vector<std::string>&)> edit;
        bool loads;
        int checkedIndex = -1; // when loading: this index holds note and name below
        int note = 0;
        const char* name = "";
    };

    const auto trackWith = [] (const std::string& attributes) { return "<Track " + attributes + "/>"; };

    // These cases fix the reader's rules. An index is read from its leading digits, so " 3", "03",
    // "+3" and "3abc" all give 3, and text without digits gives 0. Each of the indexes 0 to 7 must
    // appear exactly once across exactly eight Tracks. A note must lie in 0 to 127. A missing name
    // reads as empty, while a missing note or index refuses the file. "4294967303" is 2^32 + 7;
    // refusing it shows the index is not wrapped into 32 bits.
    const std::vector<Case> cases{
        {"as written", [] (auto&) {}, true, 3, 63, "T3"},
        {"reversed order", [] (auto& t) { std::reverse (t.begin(), t.end()); }, true, 0, 60, "T0"},
        {"index with leading space",
         [&] (auto& t) { t[3] = trackWith ("index=\" 3\" name=\"x\" note=\"99\""); }, true, 3, 99, "x"},
        {"index 3abc", [&] (auto& t) { t[3] = trackWith ("index=\"3abc\" name=\"x\" note=\"99\""); }, true, 3,
         99, "x"},
        {"index 03", [&] (auto& t) { t[3] = trackWith ("index=\"03\" name=\"x\" note=\"99\""); }, true, 3, 99,
         "x"},
        {"index +3", [&] (auto& t) { t[3] = trackWith ("index=\"+3\" name=\"x\" note=\"99\""); }, true, 3, 99,
         "x"},
        {"index abc reads as 0", [&] (auto& t) { t[0] = trackWith ("index=\"abc\" name=\"x\" note=\"99\""); },
         true, 0, 99, "x"},
        {"empty index reads as 0", [&] (auto& t) { t[0] = trackWith ("index=\"\" name=\"x\" note=\"99\""); },
         true, 0, 99, "x"},
        {"index abc collides with 0",
         [&] (auto& t) { t[3] = trackWith ("index=\"abc\" name=\"x\" note=\"99\""); }, false},
        {"index -1", [&] (auto& t) { t[7] = trackWith ("index=\"-1\" name=\"x\" note=\"99\""); }, false},
        {"index 8", [&] (auto& t) { t[7] = trackWith ("index=\"8\" name=\"x\" note=\"99\""); }, false},
        {"index beyond int",
         [&] (auto& t) { t[7] = trackWith ("index=\"4294967303\" name=\"x\" note=\"99\""); }, false},
        {"note 127", [&] (auto& t) { t[5] = trackWith ("index=\"5\" name=\"x\" note=\"127\""); }, true, 5,
         127, "x"},
        {"note 0", [&] (auto& t) { t[5] = trackWith ("index=\"5\" name=\"x\" note=\"0\""); }, true, 5, 0,
         "x"},
        {"note 128", [&] (auto& t) { t[5] = trackWith ("index=\"5\" name=\"x\" note=\"128\""); }, false},
        {"note -1", [&] (auto& t) { t[5] = trackWith ("index=\"5\" name=\"x\" note=\"-1\""); }, false},
        {"missing name", [&] (auto& t) { t[2] = trackWith ("index=\"2\" note=\"50\""); }, true, 2, 50, ""},
        {"missing note", [&] (auto& t) { t[2] = trackWith ("index=\"2\" name=\"x\""); }, false},
        {"missing index", [&] (auto& t) { t[2] = trackWith ("name=\"x\" note=\"50\""); }, false},
        {"attribute names are case-sensitive",
         [&] (auto& t) { t[2] = trackWith ("Index=\"2\" name=\"x\" note=\"5\""); }, false},
        {"duplicate index", [&] (auto& t) { t[2] = trackWith ("index=\"1\" name=\"x\" note=\"50\""); },
         false},
        {"ninth Track repeating an index", [&] (auto& t) { t.push_back (t[4]); }, false},
        {"ninth Track with index 8",
         [&] (auto& t) { t.push_back (trackWith ("index=\"8\" name=\"x\" note=\"1\"")); }, false},
        {"only seven Tracks", [] (auto& t) { t.pop_back(); }, false},
        {"Track tag in other case is foreign",
         [&] (auto& t) { t[6] = "<track index=\"6\" name=\"x\" note=\"1\"/>"; }, false},
        {"foreign elements and text between Tracks",
         [] (auto& t)
         {
             // The Comment element carries index and note attributes yet is skipped, so only
             // elements named Track count. The loose text between Tracks is ignored as well.
             t.insert (t.begin() + 2, "<Comment index=\"2\" note=\"1\">text</Comment>");
             t.insert (t.begin() + 5, "loose text");
         },
         true, 2, 62, "T2"},
        {"other attributes are ignored",
         [&] (auto& t)
         { t[4] = trackWith ("colour=\"red\" index=\"4\" name=\"x\" note=\"70\" velocity=\"9\""); },
         true, 4, 70, "x"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto tracks = validTrackElements();
        c.edit (tracks);
        const auto file = writeFile ("Case.xml", mapDocument (tracks));

        // A fresh sentinel each pass, so a refused case can be checked for leaving it exactly as
        // it was.
        auto map = sentinelMidiMap();
        ASSERT_EQ (readMidiMapFile (file, map), c.loads);
        if (!c.loads)
        {
            EXPECT_EQ (map, sentinelMidiMap());
            continue;
        }

        // Every loading case keeps the root's name attribute.
        EXPECT_EQ (map.name, "Test Map");
        EXPECT_EQ (map.notes[(size_t)c.checkedIndex], c.note);
        EXPECT_EQ (map.trackNames[(size_t)c.checkedIndex], c.name);
    }
}

// Each document here is refused and leaves the sentinel map as it was. The documents contain
// processing instructions, a lone 0xFF byte, an unfinished reference, an overlong UTF-8 form or an
// unknown entity.
TEST_F (MidiMapFiles, BytesUnsafeForTheXmlParserAreRefused)
{
    const auto valid = mapDocument (validTrackElements());
    // Everything before the closing root tag, so a case can append its own bytes and end the
    // document however it likes.
    const auto beforeEnd = valid.substr (0, valid.rfind ("</TamborixMidiMap>"));
    const std::vector<std::pair<const char*, std::string>> files{
        {"a processing instruction and text inside the root", beforeEnd + "<?p?>x</TamborixMidiMap>"},
        {"empty processing instructions around text", "<?\?><TamborixMidiMap e=\"\"><?\?>7"},
        {"a lone 0xFF byte", beforeEnd + "\xff"},
        {"a reference running into the end", "<TamborixMidiMap>&<r>&#x;"},
        {"an overlong UTF-8 form in a name",
         mapDocument ({"<Track index=\"0\" name=\"\xc0\x80\" note=\"1\"/>"})},
        {"an unknown entity", beforeEnd + "&nbsp;</TamborixMidiMap>"},
    };

    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE (name);
        const auto file = home.home().getChildFile ("Unsafe.xml");
        // The bytes go to the file as they are, with no text conversion in between as there is in
        // writeFile.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        auto map = sentinelMidiMap();
        EXPECT_FALSE (readMidiMapFile (file, map));
        EXPECT_EQ (map, sentinelMidiMap());
    }
}

// The root tag must match exactly, including case. A wrong root, a cut-off document or a missing
// file is refused and leaves the map untouched. Without a name attribute, the map takes the file
// name minus only its last extension, so "My Kit.v2.xml" gives "My Kit.v2". An empty name
// attribute stays empty.
TEST_F (MidiMapFiles, RootMustBeExactAndItsNameDefaultsToTheFileName)
{
    const auto tracks = validTrackElements();
    MidiMap map = sentinelMidiMap();

    EXPECT_FALSE (readMidiMapFile (writeFile ("Lower.xml", mapDocument (tracks, "tamborixMidiMap")), map));
    EXPECT_FALSE (readMidiMapFile (writeFile ("Other.xml", mapDocument (tracks, "TamborixTheme")), map));
    EXPECT_FALSE (readMidiMapFile (writeFile ("Broken.xml", "<TamborixMidiMap name=\"x\"><Track"), map));
    EXPECT_FALSE (readMidiMapFile (home.home().getChildFile ("Absent.xml"), map));
    EXPECT_EQ (map, sentinelMidiMap());

    ASSERT_TRUE (
        readMidiMapFile (writeFile ("My Kit.v2.xml", mapDocument (tracks, "TamborixMidiMap", "")), map));
    EXPECT_EQ (map.name, "My Kit.v2");

    ASSERT_TRUE (readMidiMapFile (
        writeFile ("Named.xml", mapDocument (tracks, "TamborixMidiMap", " name=\"\"")), map));
    EXPECT_EQ (map.name, "");
}

// getMidiMapsFolder must create the folder and place it in the same directory as the settings
// file.
TEST_F (MidiMapFiles, MapsFolderLiesBesideTheSettingsFileAndIsCreated)
{
    const auto settings = openSettingsFile();
    const auto folder = getMidiMapsFolder (*settings);

    EXPECT_EQ (folder, home.mapsFolder());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getParentDirectory(), settings->getFile().getParentDirectory());
}

// A built-in file the user edited is left alone even though its bytes no longer match the built-in
// text. Only a missing file is written again.
TEST_F (MidiMapFiles, EnsureKeepsAUsersEditsAndRestoresADeletedFile)
{
    const auto folder = home.mapsFolder();
    ensureBuiltInMidiMaps (folder);

    const auto chromatic = folder.getChildFile ("Chromatic.xml");
    const auto whiteKeys = folder.getChildFile ("White Keys.xml");
    chromatic.replaceWithText ("edited by the user");
    whiteKeys.deleteFile();

    ensureBuiltInMidiMaps (folder);
    EXPECT_EQ (bytesOf (chromatic).toString(), "edited by the user");
    EXPECT_EQ (bytesOf (whiteKeys).toString(), whiteKeysFileText);
}
