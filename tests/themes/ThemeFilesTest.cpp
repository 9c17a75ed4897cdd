/*
 * Exercises theme file handling: loading a theme XML into the process-wide colour table,
 * installing the embedded built-in themes into a folder, and finding the themes folder and the
 * selected theme from a SettingsFile. Each test runs in ThemeTestFixture's own scratch folder.
 * Before a load, every table entry is painted with distinctColour, so the checks afterwards can
 * tell a colour that was set, reset to its default or left untouched. A rejected load must leave
 * those distinct colours in place, while an accepted one must set the named colours and put every
 * other entry back to its default. Install tests compare written files byte for byte with the
 * embedded resources.
 */
#include "tests/themes/ThemeTestFixture.h"

#include "engine/io/XmlDocumentCheck.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/HandEditedXml.h"
#include "tests/support/ThemeColourSnapshot.h"
#include "themes/EmbeddedResources.h"
#include "themes/ThemeFiles.h"

#include <map>

namespace
{
// One XML text fed to loadThemeFromFile, with whether it must be accepted. When it is accepted,
// the ARGB values its named colours must end up with are listed, and any table entry missing from
// that list is expected at its defaultColour.
struct ThemeLoadCase
{
    const char* description;
    const char* xml;
    bool accepted;
    std::map<juce::String, juce::uint32> colours; // accepted: these, the rest at their defaults
};

// The root must be exactly TamborixTheme, with a Colours element as its direct child, both matched
// case-sensitively. Colour attribute names that differ in letter case are ignored rather than
// making the file fail. In the second case only the first direct Colours child counts, so Accent
// and Active stay at their defaults. KnobBodyBottom's eight digits are read alpha last, so
// #04050607 gives 0x07040506.
const ThemeLoadCase themeLoadCases[] = {
    {"only Background",
     R"(<TamborixTheme name="x" version="1"><Colours Background="#112233"/></TamborixTheme>)",
     true,
     {{"Background", 0xff112233}}},
    {"every colour named, others and extra elements ignored",
     R"(<TamborixTheme><Other Text="#000000"/><Colours Text="#010203" KnobBodyBottom="#04050607" Bogus="#ffffff">
          <Colours Accent="#999999"/></Colours><Colours Active="#888888"/></TamborixTheme>)",
     true,
     {{"Text", 0xff010203}, {"KnobBodyBottom", 0x07040506}}},
    {"attribute names in other letter case",
     R"(<TamborixTheme><Colours background="#112233" TEXT="#445566" Button="#778899"/></TamborixTheme>)",
     true,
     {{"Button", 0xff778899}}},
    {"Colours without attributes", R"(<TamborixTheme><Colours/></TamborixTheme>)", true, {}},
    {"an attribute given twice: the first counts",
     R"(<TamborixTheme><Colours Accent="#123456" Accent="#654321"/></TamborixTheme>)",
     true,
     {{"Accent", 0xff123456}}},
    {"root tag in other letter case",
     R"(<tamborixTheme><Colours Background="#112233"/></tamborixTheme>)",
     false,
     {}},
    {"other root", R"(<TamborixMidiMap><Colours Background="#112233"/></TamborixMidiMap>)", false, {}},
    {"no Colours element", R"(<TamborixTheme><Colors Background="#112233"/></TamborixTheme>)", false, {}},
    {"Colours in other letter case",
     R"(<TamborixTheme><colours Background="#112233"/></TamborixTheme>)",
     false,
     {}},
    {"Colours only deeper down",
     R"(<TamborixTheme><Group><Colours Background="#112233"/></Group></TamborixTheme>)",
     false,
     {}},
    {"malformed XML", R"(<TamborixTheme><Colours Background="#112233"></TamborixTheme>)", false, {}},
    {"empty file", "", false, {}},
};

// Lets gtest name a failing case by its description instead of dumping the struct's bytes.
void PrintTo (const ThemeLoadCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

// Combines the scratch-folder fixture with gtest's parameter interface, so each ThemeLoadCase runs
// as a test of its own.
class ThemeLoading : public ThemeTestFixture, public ::testing::WithParamInterface<ThemeLoadCase>
{
};
} // namespace

TEST_P (ThemeLoading, AcceptedFileResetsUnnamedColoursRejectedFileChangesNothing)
{
    const auto& testCase = GetParam();
    const auto file = writeFile ("Theme.xml", testCase.xml);
    // Distinct colours go in just before the load, so each entry's value afterwards shows only
    // what the load did to it.
    setDistinctColours();

    EXPECT_EQ (loadThemeFromFile (file), testCase.accepted);

    for (size_t i = 0; i < themeColourTable().size(); ++i)
    {
        const auto& entry = themeColourTable()[i];
        const auto named = testCase.colours.find (entry.name);
        // A rejected file must leave distinctColour(i). An accepted one must give the listed
        // colour for a named entry and the default for every other entry, so an accepted file
        // keeps nothing from the colours set before it.
        const auto expected = !testCase.accepted                ? distinctColour (i)
                              : named != testCase.colours.end() ? juce::Colour (named->second)
                                                                : entry.defaultColour;
        EXPECT_EQ (entry.colour->getARGB(), expected.getARGB()) << entry.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Files, ThemeLoading, ::testing::ValuesIn (themeLoadCases),
                          [] (const auto& info)
                          {
                              // gtest test names may hold only letters, digits and underscores, so
                              // each description is cut down to its ASCII letters; for example,
                              // "only Background" becomes onlyBackground.
                              return juce::String (info.param.description)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                  .toStdString();
                          });

// Each byte string goes to disk through replaceWithData, not replaceWithText, so bytes that are
// not valid UTF-8 reach the loader unchanged. Every load must fail and leave all the distinct
// colours as they were.
TEST_F (ThemeTestFixture, BytesUnsafeForTheXmlParserAreRefusedAndChangeNothing)
{
    const std::vector<std::string> files{
        // JUCE's parser would never return from these...
        "<TamborixTheme><Colours Background=\"#112233\"/><?p?>x</TamborixTheme>",
        "<?\?><TamborixTheme e=\"\"><?\?>7",
        // ...or read past their end.
        "<TamborixTheme><Colours Background=\"#112233\"/>\xff",
        "<TamborixTheme>&<r>&#x;",
        "<TamborixTheme><Colours Background=\"#11\xc0\x80\"/></TamborixTheme>",
    };

    for (const auto& bytes : files)
    {
        SCOPED_TRACE (bytes);
        const auto file = scratch.getChildFile ("Unsafe.xml");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        // Reset on every pass, so one string's outcome cannot hide another's.
        setDistinctColours();

        EXPECT_FALSE (loadThemeFromFile (file));
        for (size_t i = 0; i < themeColourTable().size(); ++i)
            EXPECT_EQ (*themeColourTable()[i].colour, distinctColour (i)) << themeColourTable()[i].name;
    }
}

// Three paths with nothing readable behind them: a file that does not exist, a folder whose name
// looks like a theme, and a default juce::File with an empty path. Each must return false without
// touching the colours.
TEST_F (ThemeTestFixture, MissingFileOrFolderIsRefusedAndChangesNothing)
{
    const auto folderWithThemeName = scratch.getChildFile ("Dark.xml");
    ASSERT_TRUE (folderWithThemeName.createDirectory().wasOk());
    setDistinctColours();

    EXPECT_FALSE (loadThemeFromFile (scratch.getChildFile ("Missing.xml")));
    EXPECT_FALSE (loadThemeFromFile (folderWithThemeName));
    EXPECT_FALSE (loadThemeFromFile (juce::File()));

    for (size_t i = 0; i < themeColourTable().size(); ++i)
        EXPECT_EQ (*themeColourTable()[i].colour, distinctColour (i)) << themeColourTable()[i].name;
}

TEST_F (ThemeTestFixture, ColoursStartAtTheirDefaults)
{
    // No test before this one may leave a theme behind, and static
    // initialisation must have filled the table.
    for (const auto& entry : themeColourTable())
        EXPECT_EQ (*entry.colour, entry.defaultColour) << entry.name;

    // Exact ARGB values for three defaults, because comparing each entry with its own
    // defaultColour would pass whatever the defaults were.
    EXPECT_EQ (ThemeColours::Background.getARGB(), 0xffddd5ceu);
    EXPECT_EQ (ThemeColours::Selected.getARGB(), 0xfffe6b49u);
    EXPECT_EQ (ThemeColours::KnobBodyBottom.getARGB(), 0xff3f3948u);
}

namespace
{
// Lists the names of the files and folders directly inside folder, without recursing. sort(false)
// sorts case-sensitively, so the result does not depend on the order the file system lists them
// in.
juce::StringArray folderContents (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());
    names.sort (false);
    return names;
}

// Copies a resource's bytes into a MemoryBlock so they can be compared with a file's contents. An
// unknown identifier leaves size at 0, which gives an empty block.
juce::MemoryBlock embeddedBlock (const char* identifier)
{
    int size = 0;
    const auto* data = getEmbeddedResource (identifier, size);
    return juce::MemoryBlock (data, static_cast<size_t> (size));
}

juce::MemoryBlock fileBlock (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Kept in the order folderContents sorts into, because StringArray equality compares element by
// element: digits come before capitals, and "Dark" comes before "Default".
const juce::StringArray builtInThemeFiles{"202.xml",     "808.xml",    "Dark.xml",
                                          "Default.xml", "Feisar.xml", "Uberspeed.xml"};
} // namespace

// The target lies two levels below scratch and does not exist yet, so the install must create both
// folders. The exact listing also shows that nothing else is written into it.
TEST_F (ThemeTestFixture, InstallCreatesTheFolderAndWritesOnlyTheSixThemes)
{
    const auto folder = scratch.getChildFile ("Settings").getChildFile ("Themes");

    installBuiltInThemes (folder);

    EXPECT_EQ (folderContents (folder), builtInThemeFiles);
}

// After one theme is deleted, one built-in is edited and a user's own file is added, the second
// install must restore only the missing Dark.xml. Existing files, whether edited or not, must stay
// as they were, and untouched Default.xml must still match its resource.
TEST_F (ThemeTestFixture, InstallRestoresDeletedThemesAndKeepsEditedOnes)
{
    const auto folder = scratch.getChildFile ("Themes");
    installBuiltInThemes (folder);
    const juce::String editedText = "<TamborixTheme><Colours Background=\"#010101\"/></TamborixTheme>";
    ASSERT_TRUE (folder.getChildFile ("Dark.xml").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("808.xml").replaceWithText (editedText));
    ASSERT_TRUE (folder.getChildFile ("Mine.xml").replaceWithText (editedText));

    installBuiltInThemes (folder);

    EXPECT_EQ (fileBlock (folder.getChildFile ("Dark.xml")), embeddedBlock ("Dark_xml"));
    EXPECT_EQ (folder.getChildFile ("808.xml").loadFileAsString(), editedText);
    EXPECT_EQ (folder.getChildFile ("Mine.xml").loadFileAsString(), editedText);
    EXPECT_EQ (fileBlock (folder.getChildFile ("Default.xml")), embeddedBlock ("Default_xml"));
}

// A non-empty folder named Dark.xml stands where that theme would go. Two installs must keep it
// and its contents, still write every other theme, and loading the folder as a theme must fail.
TEST_F (ThemeTestFixture, FolderNamedLikeAThemeIsLeftAloneAndDoesNotLoad)
{
    const auto folder = scratch.getChildFile ("Themes");
    const auto blocker = folder.getChildFile ("Dark.xml");
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").create().wasOk());

    installBuiltInThemes (folder);
    installBuiltInThemes (folder);

    EXPECT_TRUE (blocker.isDirectory());
    EXPECT_TRUE (blocker.getChildFile ("keep.txt").existsAsFile());
    EXPECT_EQ (folderContents (folder), builtInThemeFiles) << "no temporary files left behind";
    EXPECT_FALSE (loadThemeFromFile (blocker));
    EXPECT_EQ (fileBlock (folder.getChildFile ("Feisar.xml")), embeddedBlock ("Feisar_xml"));
}

TEST_F (ThemeTestFixture, EmptyFolderNamedLikeAThemeIsReplacedByTheTheme)
{
    // The write is attempted wherever no file stands; an empty folder gives way to it.
    const auto folder = scratch.getChildFile ("Themes");
    ASSERT_TRUE (folder.getChildFile ("Dark.xml").createDirectory().wasOk());

    installBuiltInThemes (folder);

    EXPECT_EQ (fileBlock (folder.getChildFile ("Dark.xml")), embeddedBlock ("Dark_xml"));
}

// The 100-byte limit holds only inside this block, so each theme write fails part-way. The failed
// install must leave the folder empty, with no partial files, and the later install with no limit
// must write all six themes in full.
TEST_F (ThemeTestFixture, AnInstallThatFailsForWantOfSpaceLeavesNoFileAndTheNextOneWritesThem)
{
    const auto folder = scratch.getChildFile ("Themes");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    {
        // Smaller than any built-in theme, as on a disk that fills up part-way.
        const fileSystemTesting::ScopedFileSizeLimit limit (100);
        installBuiltInThemes (folder);
    }
    EXPECT_EQ (fileSystemTesting::namesIn (folder), std::vector<std::string>{});

    installBuiltInThemes (folder);

    EXPECT_EQ (folderContents (folder), builtInThemeFiles);
    // Checks the file for each embedded resource whose identifier ends in _xml, named by the
    // entry's fileName, against its bytes. Other resources, such as the font, are not themes and
    // are skipped.
    for (int i = 0; i < EmbeddedResources::entryCount; ++i)
    {
        const auto& entry = EmbeddedResources::entries[i];
        if (juce::String (entry.identifier).endsWith ("_xml"))
        {
            EXPECT_EQ (fileBlock (folder.getChildFile (entry.fileName)), embeddedBlock (entry.identifier))
                << entry.fileName;
        }
    }
}

// A plain file named Themes blocks both the folder itself and any folder beneath it. Both installs
// must do nothing: the file keeps its text, and scratch holds nothing else.
TEST_F (ThemeTestFixture, InstallWritesNothingWhereTheFolderCannotBeMade)
{
    const auto plainFile = writeFile ("Themes", "not a folder");

    installBuiltInThemes (plainFile);
    installBuiltInThemes (plainFile.getChildFile ("Inner"));

    EXPECT_TRUE (plainFile.existsAsFile());
    EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
    EXPECT_EQ (folderContents (scratch), juce::StringArray ("Themes"));
}

namespace
{
// Opens a SettingsFile on the path the caller gives, which in these tests is always inside
// scratch.
std::unique_ptr<SettingsFile> openScratchSettings (const juce::File& file)
{
    return std::make_unique<SettingsFile> (file);
}
} // namespace

// getThemesFolder places Themes in the settings file's parent folder and creates it. Finding it
// must not create the settings file, and a second call must return the same folder.
TEST_F (ThemeTestFixture, ThemesFolderSitsBesideTheSettingsFileAndIsCreated)
{
    const auto settingsFile = scratch.getChildFile ("Tamborix").getChildFile ("Tamborix.settings");
    const auto settings = openScratchSettings (settingsFile);

    const auto folder = getThemesFolder (*settings);

    EXPECT_EQ (folder, scratch.getChildFile ("Tamborix").getChildFile ("Themes"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (settingsFile.exists()) << "finding the folder writes no settings";

    EXPECT_EQ (getThemesFolder (*settings), folder) << "an existing folder is simply returned";
}

// With nothing stored, the name falls back to Default.xml. A value saved under selectedTheme
// through one SettingsFile must be read back by a fresh one.
TEST_F (ThemeTestFixture, SelectedThemeNameDefaultsToDefaultXml)
{
    const auto settingsFile = scratch.getChildFile ("Tamborix.settings");

    EXPECT_EQ (getSelectedThemeName (*openScratchSettings (settingsFile)), "Default.xml");

    {
        auto writer = openScratchSettings (settingsFile);
        writer->setValue ("selectedTheme", "Feisar.xml");
        // The save must succeed so that the value is on disk before a new SettingsFile reads it.
        ASSERT_TRUE (writer->saveIfNeeded());
    }
    EXPECT_EQ (getSelectedThemeName (*openScratchSettings (settingsFile)), "Feisar.xml");
}

// Only a bare file name inside the themes folder is resolved. A leading tilde, a backslash or a
// leading dot is kept as part of the name. A forward slash, a parent step, an absolute path, ".",
// ".." or an empty name must give juce::File(), so none of these stored values points outside the
// folder.
TEST_F (ThemeTestFixture, TheSelectedThemeIsAPlainFileNameInTheThemesFolderAsMapNamesAre)
{
    const auto settingsFile = scratch.getChildFile ("Tamborix").getChildFile ("Tamborix.settings");
    const auto themes = scratch.getChildFile ("Tamborix").getChildFile ("Themes");
    // Outside.xml really exists, two levels above Themes, so the refusals of "../../Outside.xml"
    // and of its full path cannot come from the file being absent.
    const auto outside = writeFile ("Outside.xml", "<TamborixTheme><Colours/></TamborixTheme>");

    struct Case
    {
        juce::String stored;
        juce::String expectedName; // empty: no file at all
    };
    const Case cases[]{
        {"Dark.xml", "Dark.xml"},
        {"~Mine.xml", "~Mine.xml"},
        {"~", "~"},
        {"Kit\\One.xml", "Kit\\One.xml"},
        {".hidden.xml", ".hidden.xml"},
        {"../Outside.xml", {}},
        {"../../Outside.xml", {}},
        {outside.getFullPathName(), {}},
        {"~/Outside.xml", {}},
        {"sub/Inner.xml", {}},
        {"..", {}},
        {".", {}},
        {"", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        {
            auto writer = openScratchSettings (settingsFile);
            writer->setValue ("selectedTheme", c.stored);
            ASSERT_TRUE (writer->saveIfNeeded());
        }

        const auto file = getSelectedThemeFile (*openScratchSettings (settingsFile));
        if (c.expectedName.isEmpty())
            EXPECT_EQ (file, juce::File());
        else
            EXPECT_EQ (file.getFullPathName(), themes.getFullPathName() + "/" + c.expectedName);
    }
}

// A name must also be well-formed UTF-8 to be accepted. Proper multi-byte sequences pass, but a
// stray Latin-1 byte or an encoded surrogate fails, as does a path step or an empty name.
TEST_F (ThemeTestFixture, OnlyANameThatReadsBackFromTheSettingsFileCanBeTheSelectedTheme)
{
    const std::pair<std::string, bool> cases[]{
        {"Dark.xml", true},
        {"~Mine.xml", true},
        {"Caf\xC3\xA9 \xF0\x9F\x8E\xA8.xml", true},
        {"Caf\xE9.xml", false},
        {"Dark\xED\xA0\x80.xml", false},
        {"../Outside.xml", false},
        {"", false},
    };

    for (const auto& [bytes, expected] : cases)
    {
        SCOPED_TRACE (bytes);
        // The explicit length hands the bytes to fromUTF8 exactly as they are written.
        EXPECT_EQ (
            canBeSelectedTheme (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()))),
            expected);
    }
}

// The embedded Dark theme is loaded once to record its colours. Each edit from handEditedXml, plus
// the three added here, changes the text while keeping what a theme reader should get, and loading
// the edited file must give exactly the same colours. The repeated Background keeps the first
// value, as in the load case above. The other two edits change only the name attribute, which does
// not set any colour.
TEST_F (ThemeTestFixture, HandEditedThemesLoadAsTheyDidBeforeTheEdit)
{
    int size = 0;
    const auto* data = getEmbeddedResource ("Dark_xml", size);
    const std::string dark (data, static_cast<size_t> (size));
    ASSERT_TRUE (loadThemeFromFile (writeFile ("Dark.xml", juce::String::fromUTF8 (data, size))));
    const auto darkColours = currentThemeColours();

    auto edits = handEditedXml::editsThatKeepTheContent();
    edits.push_back (handEditedXml::replacing ("Background given twice, the first counts",
                                               "Background=\"#31383e\"",
                                               "Background=\"#31383e\" Background=\"#ffffff\""));
    edits.push_back (
        handEditedXml::replacing ("a raw '<' in the theme's name", "name=\"Dark\"", "name=\"<Dark>\""));
    edits.push_back (handEditedXml::replacing ("a hex reference with a capital X in the theme's name",
                                               "name=\"Dark\"", "name=\"D&#XE9;k\""));

    for (const auto& [description, edit] : edits)
    {
        SCOPED_TRACE (description);
        const auto bytes = edit (dark);
        const auto file = scratch.getChildFile ("Edited.xml");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        // Distinct colours are set before each load, so a load that changed nothing could not
        // match darkColours.
        setDistinctColours();

        EXPECT_TRUE (loadThemeFromFile (file));
        EXPECT_EQ (currentThemeColours(), darkColours);

        handEditedXml::expectJuceAloneReadsTheSame (file);
    }
}
