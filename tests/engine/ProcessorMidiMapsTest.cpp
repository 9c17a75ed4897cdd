/*
 * Tests how the processor loads, remembers and exports MIDI note maps held as files in a per-user
 * maps folder. A fixture gives each test a temporary home folder and a fresh processor. markModel
 * stamps notes and a name that no map file has, so expectModelUnchangedAfterMark can show that a
 * failed load left everything as it was. The cases cover the built-in aliases, restoring deleted
 * built-in files, ids that are paths rather than plain names, names that are not valid UTF-8,
 * export naming, note clamping, and a default map the XML parser cannot finish.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/TamborixAudioProcessor.h"
#include "engine/io/ApplicationSettings.h"
#include "engine/io/MidiMap.h"
#include "tests/support/BuiltInMidiMapFiles.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/TemporaryHome.h"

using namespace fileSystemTesting;

// The TemporaryHome member is constructed before SetUp runs, so the processor built there reads
// settings and maps from the temporary folder. TearDown releases the processor before that folder
// is destroyed.
class ProcessorMidiMaps : public ::testing::Test
{
protected:
    // Tests call SetUp again inside loops; each call replaces the previous processor so every case
    // starts from a freshly constructed one.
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
        EXPECT_EQ (notes(), (std::array<int, 8>{100, 101, 102, 103, 104, 105, 106, 107}));
        EXPECT_EQ (processor->getTrackName (0), "Marked");
        // Chromatic.xml is the id a new processor gets from the default map. A failed load must
        // keep that id and the modified flag that markModel's edits raised.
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

    // Only the exact lower-case aliases and exact file names load. Other spellings, other casing
    // and files that are not present leave the model untouched.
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
        // A successful load also replaces markModel's "Marked" with the map's own track name.
        EXPECT_EQ (processor->getTrackName (0), "Kick");
        EXPECT_FALSE (processor->isMidiMapModified());
    }
}

TEST_F (ProcessorMidiMaps, LoadClearsTheModifiedFlagEvenWhenNothingDiffers)
{
    // Setting a note to the value it already has does not count as a change.
    processor->setTrackNote (0, 36); // unchanged: not modified
    EXPECT_FALSE (processor->isMidiMapModified());
    processor->setTrackNote (0, 50);
    ASSERT_TRUE (processor->isMidiMapModified());
    processor->setTrackNote (0, 36);

    // The notes already equal the Chromatic map again, but the load still runs and clears the
    // flag.
    processor->loadMidiMap ("chromatic");
    EXPECT_FALSE (processor->isMidiMapModified());
}

TEST_F (ProcessorMidiMaps, LoadingAnyMapRestoresDeletedBuiltInFiles)
{
    const auto whiteKeys = home.mapsFolder().getChildFile ("White Keys.xml");
    ASSERT_TRUE (whiteKeys.deleteFile());

    // Even a load that fails rewrites any missing built-in map file.
    processor->loadMidiMap ("Nothing.xml");
    EXPECT_EQ (bytesOf (whiteKeys).toString(), whiteKeysFileText);
}

TEST_F (ProcessorMidiMaps, AFolderNamedLikeTheChromaticFileIsAMissingFile)
{
    const auto chromatic = home.mapsFolder().getChildFile ("Chromatic.xml");
    ASSERT_TRUE (chromatic.deleteFile());
    // Not empty: an empty folder would simply be replaced by the written file.
    ASSERT_TRUE (chromatic.getChildFile ("kept.txt").create().wasOk());

    // The failed load changes nothing and leaves the folder in place. The other built-in map still
    // loads afterwards.
    markModel();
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
    // A note of 99 marks these files, so loading any of them would show in track 0's note.
    escaped.notes.fill (99);
    ASSERT_TRUE (writeMidiMapFile (home.settingsFolder().getChildFile ("Escape.xml"), escaped));
    ASSERT_TRUE (writeMidiMapFile (home.home().getChildFile ("Outside.xml"), escaped));
    ASSERT_TRUE (home.mapsFolder().getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (writeMidiMapFile (home.mapsFolder().getChildFile ("sub/Inner.xml"), escaped));

    // Parent references, sub-folders, an absolute path, a backslash path, a home-relative tilde,
    // the folder itself and the empty id must all be refused.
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

    // Each id gets a fresh, marked processor so one case cannot mask another.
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
        // The path is joined by hand so the name is used as written. The assertion checks that the
        // result still lies directly inside the maps folder.
        const juce::File file (home.mapsFolder().getFullPathName() + "/" + name);
        ASSERT_EQ (file.getParentDirectory(), home.mapsFolder());
        ASSERT_TRUE (writeMidiMapFile (file, map));

        processor->loadMidiMap (name);
        // The id is the name exactly as given, and the file's notes of 90 prove that this file was
        // the one read.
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
    // The tilde is not resolved against the home folder, so the file written there is never read.
    processor->loadMidiMap ("~/Home.xml");
    expectModelUnchangedAfterMark();
}

TEST_F (ProcessorMidiMaps, ADefaultMapUnsafeForTheXmlParserLoadsNothing)
{
    // JUCE's parser never returns from this file, so neither would the constructor.
    const std::string hanging = "<TamborixMidiMap><?p?>x</TamborixMidiMap>";
    ASSERT_TRUE (writeBytes (home.mapsFolder().getChildFile ("Hang.xml"), hanging));

    juce::StringPairArray settings;
    settings.set ("defaultMidiMap", "Missing.xml");
    home.writeSettings (settings);
    // A processor whose default map is missing shows the state used when no map loads; the
    // processor built below must match it.
    const TamborixAudioProcessor withoutMap;

    settings.set ("defaultMidiMap", "Hang.xml");
    home.writeSettings (settings);
    // Construction must return, treating the unparsable default map as a failed load.
    SetUp();
    EXPECT_EQ (processor->getMidiMapId(), withoutMap.getMidiMapId());
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (processor->getTrackNote (t), withoutMap.getTrackNote (t));

    markModel();
    // The whole export is compared, so neither notes nor names may change when the same file is
    // loaded by hand.
    const auto before = processor->exportMidiMap();
    processor->loadMidiMap ("Hang.xml");
    EXPECT_EQ (processor->exportMidiMap(), before);
    EXPECT_EQ (processor->getMidiMapId(), withoutMap.getMidiMapId());
    EXPECT_TRUE (processor->isMidiMapModified());
}

TEST_F (ProcessorMidiMaps, ExportNamesTheMapAfterTheLoadedFile)
{
    // A new processor exports exactly the built-in Chromatic map.
    EXPECT_EQ (processor->exportMidiMap(), makeChromaticMidiMap());

    processor->loadMidiMap ("whitekeys");
    processor->setTrackName (3, "Ride");
    processor->setTrackNote (3, 51);

    auto expected = makeWhiteKeysMidiMap();
    expected.trackNames[3] = "Ride";
    expected.notes[3] = 51;
    EXPECT_EQ (processor->exportMidiMap(), expected);

    auto dotted = makeChromaticMidiMap();
    ASSERT_TRUE (writeMidiMapFile (home.mapsFolder().getChildFile ("My Kit.v2.xml"), dotted));
    processor->loadMidiMap ("My Kit.v2.xml");
    // Only the last extension is dropped to form the map's name: "My Kit.v2.xml" gives "My
    // Kit.v2".
    EXPECT_EQ (processor->exportMidiMap().name, "My Kit.v2");
}

TEST_F (ProcessorMidiMaps, ExportOfTheInitialIdUsesItWhole)
{
    // A non-empty folder takes the place of Chromatic.xml, so the default load fails and the
    // built-in file cannot be rewritten.
    home.mapsFolder().getChildFile ("Chromatic.xml").deleteFile();
    home.mapsFolder().getChildFile ("Chromatic.xml/kept.txt").create();
    SetUp(); // the default map now fails, so the initial id stays

    ASSERT_EQ (processor->getMidiMapId(), "whitekeys");
    // The initial id has no extension, so the whole of it becomes the exported name.
    EXPECT_EQ (processor->exportMidiMap().name, "whitekeys");
}

TEST_F (ProcessorMidiMaps, SetTrackNotesClampsEachNote)
{
    MidiMap map;
    // Values below 0 become 0 and values above 127 become 127; the rest pass unchanged. For
    // example, -5 gives 0 and 1000 gives 127.
    map.notes = {-5, 0, 127, 128, 1000, 64, -1, 12};
    processor->setTrackNotes (map);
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
        // The file is written under a plain name and then renamed through std::filesystem, so the
        // exact bytes become its name.
        std::filesystem::rename (pathOf (made), pathOf (home.mapsFolder()) / bytes);

        processor->loadMidiMap (rawText (bytes));
        EXPECT_EQ (processor->getTrackNote (0), 80);
        // The stored id must hold the same bytes as the name on disk.
        EXPECT_EQ (processor->getMidiMapId().toStdString(), bytes);

        // Such a name may be loaded, but it is refused as a default: storing it writes no settings
        // file at all.
        EXPECT_FALSE (canBeDefaultMidiMap (processor->getMidiMapId()));
        setDefaultMidiMap (*openSettingsFile(), processor->getMidiMapId());
        EXPECT_FALSE (home.settingsFile().exists());

        // Removed so the next case finds only its own renamed file.
        std::filesystem::remove (pathOf (home.mapsFolder()) / bytes);
    }
}
