/*
 * Tests the MIDI map files and the processor's loading of maps. The file half checks that the two
 * built-in maps are written byte for byte, that writing refuses text that would not read back and
 * never leaves a partial file, and which documents the reader accepts or refuses; every refusal
 * leaves the target map untouched. The processor half checks how `loadMidiMap` resolves an id to
 * one plain file name in the maps folder, what it does to the track notes, names, id and modified
 * flag, and what `exportMidiMap` reports afterwards. All files live under a `TemporaryHome`, which
 * also places the settings file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/ApplicationSettings.h"
#include "engine/MidiMap.h"
#include "engine/TamborixAudioProcessor.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/SentinelMidiMap.h"
#include "tests/support/TemporaryHome.h"

using namespace fileSystemTesting;

namespace
{
// Expected bytes of the built-in chromatic map, with CRLF line endings and notes 36 to 43.
const char* const chromaticFileText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                      "\r\n"
                                      "<TamborixMidiMap name=\"Chromatic\">\r\n"
                                      "  <Track index=\"0\" name=\"Kick\" note=\"36\"/>\r\n"
                                      "  <Track index=\"1\" name=\"Snare\" note=\"37\"/>\r\n"
                                      "  <Track index=\"2\" name=\"CHH\" note=\"38\"/>\r\n"
                                      "  <Track index=\"3\" name=\"OHH\" note=\"39\"/>\r\n"
                                      "  <Track index=\"4\" name=\"LTom\" note=\"40\"/>\r\n"
                                      "  <Track index=\"5\" name=\"MTom\" note=\"41\"/>\r\n"
                                      "  <Track index=\"6\" name=\"Marac\" note=\"42\"/>\r\n"
                                      "  <Track index=\"7\" name=\"Clap\" note=\"43\"/>\r\n"
                                      "</TamborixMidiMap>\r\n";

// Expected bytes of the built-in white-keys map: notes 36, 38, 40, 41, 43, 45, 47, 48 under the
// same track names.
const char* const whiteKeysFileText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                      "\r\n"
                                      "<TamborixMidiMap name=\"White Keys\">\r\n"
                                      "  <Track index=\"0\" name=\"Kick\" note=\"36\"/>\r\n"
                                      "  <Track index=\"1\" name=\"Snare\" note=\"38\"/>\r\n"
                                      "  <Track index=\"2\" name=\"CHH\" note=\"40\"/>\r\n"
                                      "  <Track index=\"3\" name=\"OHH\" note=\"41\"/>\r\n"
                                      "  <Track index=\"4\" name=\"LTom\" note=\"43\"/>\r\n"
                                      "  <Track index=\"5\" name=\"MTom\" note=\"45\"/>\r\n"
                                      "  <Track index=\"6\" name=\"Marac\" note=\"47\"/>\r\n"
                                      "  <Track index=\"7\" name=\"Clap\" note=\"48\"/>\r\n"
                                      "</TamborixMidiMap>\r\n";

juce::String fileBytes (const juce::File& file)
{
    // Reads the file as raw data, so the comparison sees every byte, line endings included.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}

/** A map file whose Track for index i carries note 60 + i and name "T" + i,
    with any element text replaced by the overrides. */
std::vector<std::string> validTrackElements()
{
    // Eight Track elements in index order: index i, name "T" followed by i, note 60 + i; reader
    // cases edit this list before it becomes a document.
    std::vector<std::string> tracks;
    for (int i = 0; i < 8; ++i)
        tracks.push_back ("<Track index=\"" + std::to_string (i) + "\" name=\"T" + std::to_string (i) +
                          "\" note=\"" + std::to_string (60 + i) + "\"/>");
    return tracks;
}

std::string mapDocument (const std::vector<std::string>& tracks,
                         const std::string& rootTag = "TamborixMidiMap",
                         const std::string& rootAttributes = " name=\"Test Map\"")
{
    // Uses LF line endings; an empty rootAttributes leaves the root with no name attribute, which
    // the root test relies on.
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
        // Converts the UTF-8 std::string to juce::String before writing, so the file holds the
        // given text.
        const auto file = home.home().getChildFile (name);
        file.replaceWithText (juce::String::fromUTF8 (text.c_str()));
        return file;
    }

    TemporaryHome home;
};
} // namespace

TEST_F (MidiMapFiles, BuiltInFilesAreWrittenByteExactAndReadBackEqual)
{
    const auto folder = home.mapsFolder();
    // Writes both built-in maps into the folder.
    ensureBuiltInMidiMaps (folder);

    EXPECT_EQ (fileBytes (folder.getChildFile ("Chromatic.xml")), chromaticFileText);
    EXPECT_EQ (fileBytes (folder.getChildFile ("White Keys.xml")), whiteKeysFileText);

    MidiMap chromatic, whiteKeys;
    ASSERT_TRUE (readMidiMapFile (folder.getChildFile ("Chromatic.xml"), chromatic));
    ASSERT_TRUE (readMidiMapFile (folder.getChildFile ("White Keys.xml"), whiteKeys));
    // The read-back maps equal the in-memory factory maps, so files and factories agree.
    EXPECT_EQ (chromatic, makeChromaticMidiMap());
    EXPECT_EQ (whiteKeys, makeWhiteKeysMidiMap());
}

TEST_F (MidiMapFiles, LongAttributesWrapAfterSixtyColumnsAndOddTextSurvivesARoundTrip)
{
    auto map = makeChromaticMidiMap();
    // The map name mixes quotes, an ampersand, angle brackets and a multibyte character; all must
    // survive escaping and reading.
    map.name = "Quotes \" & <angles> 'n' Umlaut \xc3\xbc";
    map.trackNames[0] = juce::String::repeatedString ("A", 52);
    map.trackNames[1] = " padded ";
    // A name with surrounding spaces and an empty name must both read back exactly.
    map.trackNames[2] = {};

    const auto file = home.home().getChildFile ("Wrapped.xml");
    ASSERT_TRUE (writeMidiMapFile (file, map));

    // The attributes of the first Track run to 70 columns after the name, so
    // "note" moves to a line indented past the tag name.
    const auto expectedFirstTrack = "  <Track index=\"0\" name=\"" + juce::String::repeatedString ("A", 52) +
                                    "\"\r\n         note=\"36\"/>\r\n";
    EXPECT_TRUE (fileBytes (file).contains (expectedFirstTrack)) << fileBytes (file);

    MidiMap readBack;
    ASSERT_TRUE (readMidiMapFile (file, readBack));
    EXPECT_EQ (readBack, map);
}

TEST_F (MidiMapFiles, WriteReplacesAnExistingFileAndFailsWhereNoFileCanBe)
{
    const auto file = home.home().getChildFile ("Map.xml");
    // The old content is longer than the new map, so any leftover tail would break the byte
    // comparison.
    file.replaceWithText ("old contents that are longer than the map file would ever be .........");
    ASSERT_TRUE (writeMidiMapFile (file, makeChromaticMidiMap()));
    EXPECT_EQ (fileBytes (file), chromaticFileText);

    // A parent folder that does not exist makes the write fail.
    EXPECT_FALSE (
        writeMidiMapFile (home.home().getChildFile ("missing-folder/Map.xml"), makeChromaticMidiMap()));
}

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
        // Each case starts from a file holding "old", so a refused write can be seen to have
        // changed nothing.
        ASSERT_TRUE (file.replaceWithText ("old"));

        EXPECT_EQ (writeMidiMapFile (file, map), c.written);
        // The same verdict must hold for a new file and for an existing one.
        EXPECT_EQ (writeMidiMapFile (home.home().getChildFile ("New.xml"), map), c.written);

        MidiMap readBack;
        if (c.written)
        {
            ASSERT_TRUE (readMidiMapFile (file, readBack));
            EXPECT_EQ (readBack, map);
        }
        else
        {
            // A refused write keeps the existing file's old content and creates no new file.
            EXPECT_EQ (file.loadFileAsString(), "old");
            EXPECT_FALSE (home.home().getChildFile ("New.xml").exists());
        }
        // Deletes New.xml so the next case finds no file there.
        home.home().getChildFile ("New.xml").deleteFile();
    }
}

TEST_F (MidiMapFiles, AFullDiskLeavesExportedAndBuiltInMapsWholeOrAbsent)
{
    const auto folder = home.mapsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto exported = folder.getChildFile ("Kit.xml");
    // Writes a map first, so the later refused write has earlier bytes to keep.
    ASSERT_TRUE (writeMidiMapFile (exported, makeWhiteKeysMidiMap()));
    const auto before = bytesOf (exported);

    bool written = true;
    {
        // Inside this scope files are capped at 100 bytes, too small for any map file.
        const ScopedFileSizeLimit limit (100);
        written = writeMidiMapFile (exported, makeChromaticMidiMap());
        ensureBuiltInMidiMaps (folder);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (bytesOf (exported), before);
    // Neither built-in map is left behind partly written; the folder still holds only the exported
    // file.
    EXPECT_EQ (namesIn (folder), std::vector<std::string>{"Kit.xml"});

    // With room again, the next call writes the missing built-in maps.
    ensureBuiltInMidiMaps (folder);
    EXPECT_EQ (fileBytes (folder.getChildFile ("Chromatic.xml")), chromaticFileText);
    EXPECT_EQ (fileBytes (folder.getChildFile ("White Keys.xml")), whiteKeysFileText);
}

TEST_F (MidiMapFiles, ReaderAcceptsOrRefusesByItsRules)
{
    struct Case
    {
        const char* description;
        std::function<void (std::vector<std::string>&)> edit;
        bool loads;
        // checkedIndex stays -1 for refused cases, which never read it.
        int checkedIndex = -1; // when loading: this index holds note and name below
        int note = 0;
        const char* name = "";
    };

    const auto trackWith = [] (const std::string& attributes) { return "<Track " + attributes + "/>"; };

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
             // A foreign element is skipped even when its attributes look like a Track's.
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

        // Starts from a sentinel map, so a refusal can be seen to leave every field untouched.
        auto map = sentinelMidiMap();
        ASSERT_EQ (readMidiMapFile (file, map), c.loads);
        if (!c.loads)
        {
            EXPECT_EQ (map, sentinelMidiMap());
            continue;
        }

        EXPECT_EQ (map.name, "Test Map");
        EXPECT_EQ (map.notes[(size_t)c.checkedIndex], c.note);
        EXPECT_EQ (map.trackNames[(size_t)c.checkedIndex], c.name);
    }
}

TEST_F (MidiMapFiles, BytesUnsafeForTheXmlParserAreRefused)
{
    const auto valid = mapDocument (validTrackElements());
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

    // None of these documents loads, and each refusal leaves the sentinel map untouched.
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE (name);
        const auto file = home.home().getChildFile ("Unsafe.xml");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        auto map = sentinelMidiMap();
        EXPECT_FALSE (readMidiMapFile (file, map));
        EXPECT_EQ (map, sentinelMidiMap());
    }
}

TEST_F (MidiMapFiles, RootMustBeExactAndItsNameDefaultsToTheFileName)
{
    const auto tracks = validTrackElements();
    MidiMap map = sentinelMidiMap();

    // The root tag is matched case-sensitively; another root, a truncated document and an absent
    // file are all refused without touching the map.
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
    // A name attribute that is present but empty is kept empty rather than replaced by the file
    // name.
    EXPECT_EQ (map.name, "");
}

TEST_F (MidiMapFiles, MapsFolderLiesBesideTheSettingsFileAndIsCreated)
{
    const auto settings = openSettingsFile();
    // Asking for the folder also creates it, beside the settings file.
    const auto folder = getMidiMapsFolder (*settings);

    EXPECT_EQ (folder, home.mapsFolder());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getParentDirectory(), settings->getFile().getParentDirectory());
}

TEST_F (MidiMapFiles, EnsureKeepsAUsersEditsAndRestoresADeletedFile)
{
    const auto folder = home.mapsFolder();
    ensureBuiltInMidiMaps (folder);

    const auto chromatic = folder.getChildFile ("Chromatic.xml");
    const auto whiteKeys = folder.getChildFile ("White Keys.xml");
    chromatic.replaceWithText ("edited by the user");
    whiteKeys.deleteFile();

    ensureBuiltInMidiMaps (folder);
    // An existing file is never overwritten, even with content that is not a map; only the deleted
    // file is written again.
    EXPECT_EQ (fileBytes (chromatic), "edited by the user");
    EXPECT_EQ (fileBytes (whiteKeys), whiteKeysFileText);
}

//==============================================================================
class ProcessorMidiMaps : public ::testing::Test
{
protected:
    // The processor is made after the TemporaryHome member, so it finds its settings and maps
    // there; tests call SetUp again for a fresh processor.
    void SetUp() override { processor = std::make_unique<TamborixAudioProcessor>(); }
    void TearDown() override { processor.reset(); }

    std::array<int, 8> notes() const
    {
        std::array<int, 8> result{};
        for (int t = 0; t < 8; ++t)
            result[(size_t)t] = processor->getTrackNote (t);
        return result;
    }

    /** Gives the processor an identity no map file has, to see a failed load change nothing. */
    void markModel()
    {
        for (int t = 0; t < 8; ++t)
            processor->setTrackNote (t, 100 + t);
        processor->setTrackName (0, "Marked");
    }

    void expectModelUnchangedAfterMark() const
    {
        // Notes 100 to 107 and the name "Marked" match no map file; the id stays "Chromatic.xml",
        // the map a new processor starts with, and the edits set the modified flag.
        EXPECT_EQ (notes(), (std::array<int, 8>{100, 101, 102, 103, 104, 105, 106, 107}));
        EXPECT_EQ (processor->getTrackName (0), "Marked");
        EXPECT_EQ (processor->getMidiMapId(), "Chromatic.xml");
        EXPECT_TRUE (processor->isMidiMapModified());
    }

    TemporaryHome home;
    std::unique_ptr<TamborixAudioProcessor> processor;
};

TEST_F (ProcessorMidiMaps, AliasesResolveExactlyAndTheFileNameIsRemembered)
{
    struct Case
    {
        const char* id;
        bool loads;
        const char* expectedId;
        std::array<int, 8> expectedNotes;
    };

    const std::vector<Case> cases{
        {"whitekeys", true, "White Keys.xml", {36, 38, 40, 41, 43, 45, 47, 48}},
        {"chromatic", true, "Chromatic.xml", {36, 37, 38, 39, 40, 41, 42, 43}},
        {"White Keys.xml", true, "White Keys.xml", {36, 38, 40, 41, 43, 45, 47, 48}},
        {"Chromatic", false, "", {}},
        {"WhiteKeys", false, "", {}},
        {"CHROMATIC", false, "", {}},
        {"Nothing.xml", false, "", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // A fresh processor per case, since a successful load would change what markModel checks.
        SetUp();
        markModel();
        processor->loadMidiMap (c.id);

        if (!c.loads)
        {
            expectModelUnchangedAfterMark();
            continue;
        }

        EXPECT_EQ (processor->getMidiMapId(), c.expectedId);
        EXPECT_EQ (notes(), c.expectedNotes);
        // A load replaces names as well as notes and clears the modified flag.
        EXPECT_EQ (processor->getTrackName (0), "Kick");
        EXPECT_FALSE (processor->isMidiMapModified());
    }
}

TEST_F (ProcessorMidiMaps, LoadClearsTheModifiedFlagEvenWhenNothingDiffers)
{
    // Setting a note to its current value does not set the flag.
    processor->setTrackNote (0, 36); // unchanged: not modified
    EXPECT_FALSE (processor->isMidiMapModified());
    processor->setTrackNote (0, 50);
    ASSERT_TRUE (processor->isMidiMapModified());
    // Changing the note back to 36 keeps the flag set, so only a load clears it.
    processor->setTrackNote (0, 36);

    processor->loadMidiMap ("chromatic");
    EXPECT_FALSE (processor->isMidiMapModified());
}

TEST_F (ProcessorMidiMaps, LoadingAnyMapRestoresDeletedBuiltInFiles)
{
    const auto whiteKeys = home.mapsFolder().getChildFile ("White Keys.xml");
    ASSERT_TRUE (whiteKeys.deleteFile());

    // Even a failed load writes the missing built-in files first.
    processor->loadMidiMap ("Nothing.xml");
    EXPECT_EQ (fileBytes (whiteKeys), whiteKeysFileText);
}

TEST_F (ProcessorMidiMaps, AFolderNamedLikeTheChromaticFileIsAMissingFile)
{
    const auto chromatic = home.mapsFolder().getChildFile ("Chromatic.xml");
    ASSERT_TRUE (chromatic.deleteFile());
    // Not empty: an empty folder would simply be replaced by the written file.
    ASSERT_TRUE (chromatic.getChildFile ("kept.txt").create().wasOk());

    markModel();
    // The directory blocks reading and rewriting Chromatic.xml, so this load changes nothing,
    // while the other alias still loads.
    processor->loadMidiMap ("chromatic");
    expectModelUnchangedAfterMark();
    EXPECT_TRUE (chromatic.isDirectory());

    processor->loadMidiMap ("whitekeys");
    EXPECT_EQ (processor->getMidiMapId(), "White Keys.xml");
}

TEST_F (ProcessorMidiMaps, IdsThatAreNotPlainFileNamesLoadNothing)
{
    // Valid map files outside the maps folder, which a path in an id could reach.
    auto escaped = makeWhiteKeysMidiMap();
    // Every note is 99, so loading one of these files would show in the notes.
    escaped.notes.fill (99);
    ASSERT_TRUE (writeMidiMapFile (home.settingsFolder().getChildFile ("Escape.xml"), escaped));
    ASSERT_TRUE (writeMidiMapFile (home.home().getChildFile ("Outside.xml"), escaped));
    ASSERT_TRUE (home.mapsFolder().getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (writeMidiMapFile (home.mapsFolder().getChildFile ("sub/Inner.xml"), escaped));

    // Parent steps, a subfolder, an absolute path, a backslash step, a home prefix, ".", ".." and
    // the empty id are all refused.
    const std::vector<juce::String> ids{
        "../Escape.xml",
        "../../Outside.xml",
        "sub/../../Escape.xml",
        "sub/Inner.xml",
        home.home().getChildFile ("Outside.xml").getFullPathName(),
        "..\\Escape.xml",
        "~/Outside.xml",
        "..",
        ".",
        "",
    };

    for (const auto& id : ids)
    {
        SCOPED_TRACE (id);
        SetUp();
        markModel();
        processor->loadMidiMap (id);
        expectModelUnchangedAfterMark();
    }

    // A plain name with spaces and dots is still fine.
    ASSERT_TRUE (writeMidiMapFile (home.mapsFolder().getChildFile ("My Kit.v2.xml"), escaped));
    processor->loadMidiMap ("My Kit.v2.xml");
    EXPECT_EQ (processor->getMidiMapId(), "My Kit.v2.xml");
    // Dots and spaces inside a plain name do not count as a path, so this file loads.
    EXPECT_EQ (processor->getTrackNote (0), 99);
}

TEST_F (ProcessorMidiMaps, AnyPlainFileNameInTheFolderLoads)
{
    // Backslashes and a leading "~" are ordinary characters of a file name here.
    const juce::StringArray names{"Kit\\One.xml", "~Tilde.xml",     "~", ".hidden.xml",
                                  "..\\Up.xml",   "Kit One.v2.xml", "\\"};
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        SetUp();
        auto map = makeWhiteKeysMidiMap();
        map.notes.fill (90);
        // Joins with "/" so the name stays one component; the assertion checks that it lands
        // directly in the maps folder.
        const juce::File file (home.mapsFolder().getFullPathName() + "/" + name);
        ASSERT_EQ (file.getParentDirectory(), home.mapsFolder());
        ASSERT_TRUE (writeMidiMapFile (file, map));

        processor->loadMidiMap (name);
        // The id kept is the name exactly as given.
        EXPECT_EQ (processor->getMidiMapId(), name);
        EXPECT_EQ (processor->getTrackNote (0), 90);
        ASSERT_TRUE (file.deleteFile());
    }

    // A name beginning with "~" never reaches a home folder's file of that name.
    auto outside = makeWhiteKeysMidiMap();
    outside.notes.fill (99);
    ASSERT_TRUE (writeMidiMapFile (home.home().getChildFile ("Home.xml"), outside));
    SetUp();
    markModel();
    // The leading "~" is not expanded, so the home folder's file stays out of reach.
    processor->loadMidiMap ("~/Home.xml");
    expectModelUnchangedAfterMark();
}

TEST_F (ProcessorMidiMaps, ADefaultMapUnsafeForTheXmlParserLoadsNothing)
{
    // JUCE's parser never returns from this file, so neither would the constructor.
    const std::string hanging = "<TamborixMidiMap><?p?>x</TamborixMidiMap>";
    ASSERT_TRUE (
        home.mapsFolder().getChildFile ("Hang.xml").replaceWithData (hanging.data(), hanging.size()));

    juce::StringPairArray settings;
    settings.set ("defaultMidiMap", "Missing.xml");
    home.writeSettings (settings);
    // A processor whose default map is missing shows the state to expect when the default map
    // fails.
    const TamborixAudioProcessor withoutMap;

    settings.set ("defaultMidiMap", "Hang.xml");
    home.writeSettings (settings);
    SetUp();
    // A default map that cannot be parsed leaves the same id and notes as a missing one.
    EXPECT_EQ (processor->getMidiMapId(), withoutMap.getMidiMapId());
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (processor->getTrackNote (t), withoutMap.getTrackNote (t));

    markModel();
    const auto before = processor->exportMidiMap();
    processor->loadMidiMap ("Hang.xml");
    // Loading it later changes neither the model nor the id, and the modified flag stays set.
    EXPECT_EQ (processor->exportMidiMap(), before);
    EXPECT_EQ (processor->getMidiMapId(), withoutMap.getMidiMapId());
    EXPECT_TRUE (processor->isMidiMapModified());
}

TEST_F (ProcessorMidiMaps, ExportNamesTheMapAfterTheLoadedFile)
{
    // A new processor exports the built-in chromatic map unchanged.
    EXPECT_EQ (processor->exportMidiMap(), makeChromaticMidiMap());

    processor->loadMidiMap ("whitekeys");
    processor->setTrackName (3, "Ride");
    processor->setTrackNote (3, 51);

    auto expected = makeWhiteKeysMidiMap();
    expected.trackNames[3] = "Ride";
    expected.notes[3] = 51;
    // The export reflects edits made after the load.
    EXPECT_EQ (processor->exportMidiMap(), expected);

    auto dotted = makeChromaticMidiMap();
    ASSERT_TRUE (writeMidiMapFile (home.mapsFolder().getChildFile ("My Kit.v2.xml"), dotted));
    processor->loadMidiMap ("My Kit.v2.xml");
    // The exported name is the file name without its last extension.
    EXPECT_EQ (processor->exportMidiMap().name, "My Kit.v2");
}

TEST_F (ProcessorMidiMaps, ExportOfTheInitialIdUsesItWhole)
{
    home.mapsFolder().getChildFile ("Chromatic.xml").deleteFile();
    // Creating the child also creates a Chromatic.xml folder, so the default map cannot load.
    home.mapsFolder().getChildFile ("Chromatic.xml/kept.txt").create();
    SetUp(); // the default map now fails, so the initial id stays

    ASSERT_EQ (processor->getMidiMapId(), "whitekeys");
    // The initial id "whitekeys" has no extension, so the export uses it whole as the name.
    EXPECT_EQ (processor->exportMidiMap().name, "whitekeys");
}

TEST_F (ProcessorMidiMaps, SetTrackNotesClampsEachNote)
{
    MidiMap map;
    map.notes = {-5, 0, 127, 128, 1000, 64, -1, 12};
    processor->setTrackNotes (map);
    // Each note is clamped to 0 to 127 on its own: -5 gives 0 and 1000 gives 127.
    EXPECT_EQ (notes(), (std::array<int, 8>{0, 0, 127, 127, 127, 64, 0, 12}));
}

TEST_F (ProcessorMidiMaps, AFileNameThatIsNotValidUtf8LoadsButIsNeverStoredAsTheDefault)
{
    // Names a file system holds as they were made: by an older system in
    // Latin-1, or from a damaged state.
    for (const std::string bytes : {"Caf\xE9.xml", "Kick\xED\xA0\x80.xml"})
    {
        SCOPED_TRACE (bytes);
        SetUp();
        auto map = makeWhiteKeysMidiMap();
        map.notes.fill (80);
        const auto made = home.mapsFolder().getChildFile ("made.xml");
        ASSERT_TRUE (writeMidiMapFile (made, map));
        std::filesystem::rename (pathOf (made), pathOf (home.mapsFolder()) / bytes);

        processor->loadMidiMap (rawText (bytes));
        EXPECT_EQ (processor->getTrackNote (0), 80);
        // Loading works, and the id keeps the file name's bytes unchanged.
        EXPECT_EQ (processor->getMidiMapId().toStdString(), bytes);

        EXPECT_FALSE (canBeDefaultMidiMap (processor->getMidiMapId()));
        setDefaultMidiMap (*openSettingsFile(), processor->getMidiMapId());
        // Such an id cannot become the default, so storing it writes no settings file.
        EXPECT_FALSE (home.settingsFile().exists());

        // Removes the renamed file so the next iteration starts clean.
        std::filesystem::remove (pathOf (home.mapsFolder()) / bytes);
    }
}
