/*
 * Tests the plugin editor's settings popup menu: its items, ids and ticks, and what choosing each
 * id does to the processor, the editor, the theme colours and the settings file on disk. It also
 * tests saving MIDI maps, both through a chosen file and through a name typed into a file browser.
 * The fixture's openMenu rebuilds the menu and refills themeFiles and mapFiles. choose hands those
 * same arrays to the result handler, so a menu must be built before an id is chosen, and each id
 * resolves to a file listed at build time. storedValue reads a fresh handle from disk, which shows
 * what was actually written.
 */
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorMenuInspection.h"
#include "tests/editor/RecordingAlertLook.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/SettingsWriterProcess.h"

#include "editor/AboutPopup.h"
#include "editor/MapSaveBrowser.h"
#include "engine/io/ApplicationSettings.h"
#include "engine/io/MidiMap.h"
#include "themes/ThemeColours.h"
#include "themes/ThemeFiles.h"

#include <filesystem>

namespace
{
// Top-level ids the result handler dispatches on; the default-start test checks each against its
// item text. Id 4 sits inside the MIDI Mapping submenu, not at the top level.
constexpr int previewId = 5;
constexpr int showStepsId = 7;
constexpr int aboutId = 6;
constexpr int setAsDefaultId = 4;
} // namespace

// Fixture whose helpers build the menu, choose ids against the arrays from the last build, and
// read back the settings file from disk.
class EditorSettingsMenu : public EditorMenuFixture
{
protected:
    // Puts the built-in theme files into the themes folder the editor's settings point at, so the
    // Themes submenu lists six entries.
    void SetUp() override { installBuiltInThemes (getThemesFolder (*editor.settings)); }

    // About boxes still open go with the editor.
    void TearDown() override { resetThemeColoursToDefaults(); }

    /** Builds the menu, keeping the file lists its result handler needs. */
    std::vector<MenuEntry> openMenu()
    {
        // Both arrays are emptied before each build so they hold only what this build lists;
        // choose later resolves ids against them.
        themeFiles.clear();
        mapFiles.clear();
        return entriesOf (editor.buildSettingsMenu (themeFiles, mapFiles));
    }

    // Uses the arrays from the last openMenu or subMenu call, not the folder as it is now, so
    // files added since that build cannot shift which file an id means.
    void choose (int id) { editor.handleSettingsMenuResult (id, themeFiles, mapFiles); }

    std::vector<MenuEntry> subMenu (const juce::String& title)
    {
        // Rebuilds the whole menu, which also refreshes themeFiles and mapFiles; an unknown title
        // yields an empty list.
        const auto entries = openMenu();
        const auto* sub = findSubMenu (entries, title);
        return sub != nullptr ? sub->subMenu : std::vector<MenuEntry>{};
    }

    /** The id of the item with this text, or -1. */
    static int idOf (const std::vector<MenuEntry>& entries, const juce::String& text)
    {
        // Linear scan where the first match wins, so a duplicated text gives the id of the earlier
        // entry.
        for (const auto& entry : entries)
            if (entry.text == text)
                return entry.id;
        return -1;
    }

    static juce::StringArray tickedTexts (const std::vector<MenuEntry>& entries)
    {
        // Keeps menu order, so the comparison with an expected StringArray also checks order.
        juce::StringArray texts;
        for (const auto& entry : entries)
            if (entry.ticked)
                texts.add (entry.text);
        return texts;
    }

    /** A value as a fresh handle reads it from the file on disk. */
    static juce::String storedValue (const juce::String& key)
    {
        // The "<absent>" fallback lets a test tell a missing key apart from any stored value,
        // including "0".
        return openSettingsFile()->getValue (key, "<absent>");
    }

    /** The id of the listed file whose name holds exactly these bytes, or -1. */
    static int idOfFile (const juce::Array<juce::File>& files, int firstId, const std::string& nameBytes)
    {
        // Compares the raw std::string of each name, so names whose bytes do not decode cleanly
        // can still be found; the third file with firstId 200 gives 202.
        for (int i = 0; i < files.size(); ++i)
            if (files.getReference (i).getFileName().toStdString() == nameBytes)
                return firstId + i;
        return -1;
    }

    /** Puts a file under a name made of raw bytes, valid UTF-8 or not, as a
        file system holds it. */
    static void renameToBytes (const juce::File& file, const std::string& nameBytes)
    {
        // The rename goes through std::filesystem so the new name's bytes reach the file system as
        // given, without passing through juce::String.
        const std::filesystem::path from (file.getFullPathName().toStdString());
        std::filesystem::rename (from, from.parent_path() / nameBytes);
    }

    // Both folders are derived from the editor's settings object, the same one the menu lists
    // from.
    juce::File mapsFolder() const { return getMidiMapsFolder (*editor.settings); }
    juce::File themesFolder() const { return getThemesFolder (*editor.settings); }

    // Filled by buildSettingsMenu and read by handleSettingsMenuResult; theme ids start at 100 and
    // map ids at 200, in list order.
    juce::Array<juce::File> themeFiles;
    juce::Array<juce::File> mapFiles;
};

//==============================================================================
TEST_F (EditorSettingsMenu, AfterADefaultStartListsTheBuiltInFilesAndTheDefaults)
{
    // After a default start, no maps or settings have been written beyond the built-in files.
    const auto entries = openMenu();

    // Separators appear as "---" in the extracted texts.
    EXPECT_EQ (textsOf (entries), juce::StringArray ({"MIDI Mapping", "Allow track preview during playback",
                                                      "Show steps on track pads", "Pattern Change", "Themes",
                                                      "---", "About..."}));
    EXPECT_EQ (findEntry (entries, previewId)->text, "Allow track preview during playback");
    EXPECT_EQ (findEntry (entries, showStepsId)->text, "Show steps on track pads");
    EXPECT_EQ (findEntry (entries, aboutId)->text, "About...");
    // Preview starts off and show steps starts on, so only the show steps item is ticked.
    EXPECT_EQ (tickedTexts (entries), juce::StringArray ({"Show steps on track pads"}));
    // Every item that is not a separator starts enabled.
    for (const auto& entry : entries)
        EXPECT_TRUE (entry.separator || entry.enabled) << entry.text;

    const auto& mapping = findSubMenu (entries, "MIDI Mapping")->subMenu;
    EXPECT_EQ (textsOf (mapping), juce::StringArray ({"Chromatic", "White Keys", "---",
                                                      "Save Current Mapping As...", "Set as Default"}));
    // Map files take ids from 200 in listed order, the save item 300, and Set as Default reuses
    // top-level id 4.
    EXPECT_EQ (idOf (mapping, "Chromatic"), 200);
    EXPECT_EQ (idOf (mapping, "White Keys"), 201);
    EXPECT_EQ (idOf (mapping, "Save Current Mapping As..."), 300);
    EXPECT_EQ (idOf (mapping, "Set as Default"), setAsDefaultId);
    // Chromatic is the map loaded at start and is unmodified, so it alone is ticked.
    EXPECT_EQ (tickedTexts (mapping), juce::StringArray ({"Chromatic"}));

    const auto& patternChange = findSubMenu (entries, "Pattern Change")->subMenu;
    EXPECT_EQ (textsOf (patternChange), juce::StringArray ({"Immediate", "Next Beat", "Next Pattern"}));
    // Pattern change ids 20 to 22 map to modes 0 to 2, as the table in the pattern change test
    // confirms.
    EXPECT_EQ (idOf (patternChange, "Immediate"), 20);
    EXPECT_EQ (idOf (patternChange, "Next Beat"), 21);
    EXPECT_EQ (idOf (patternChange, "Next Pattern"), 22);
    EXPECT_EQ (tickedTexts (patternChange), juce::StringArray ({"Next Pattern"}));

    const auto& themes = findSubMenu (entries, "Themes")->subMenu;
    // Theme names appear without ".xml", with digit names sorted first.
    EXPECT_EQ (textsOf (themes),
               juce::StringArray ({"202", "808", "Dark", "Default", "Feisar", "Uberspeed"}));
    // Ids follow list order, so "Dark", third in the list, is 102.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (themes[(size_t)i].id, 100 + i);
    EXPECT_EQ (tickedTexts (themes), juce::StringArray ({"Default"}));
}

TEST_F (EditorSettingsMenu, ListsOnlyXmlFilesOfTheFolderSortedIgnoringCase)
{
    // Three maps alongside the two built-ins; the directory named Sub.xml and the .txt file must
    // not be listed.
    for (const auto* name : {"a.xml", "d.xml", "Zed.xml"})
        ASSERT_TRUE (writeMidiMapFile (mapsFolder().getChildFile (name), makeChromaticMidiMap()));
    ASSERT_TRUE (mapsFolder().getChildFile ("Sub.xml").createDirectory());
    ASSERT_TRUE (mapsFolder().getChildFile ("notes.txt").replaceWithText ("x"));

    const auto mapping = subMenu ("MIDI Mapping");
    // Case is ignored in sorting: "a" < "Chromatic" < "d" < "White Keys" < "Zed", so Zed is fifth
    // and gets 200 + 4 = 204.
    EXPECT_EQ (textsOf (mapping), juce::StringArray ({"a", "Chromatic", "d", "White Keys", "Zed", "---",
                                                      "Save Current Mapping As...", "Set as Default"}));
    EXPECT_EQ (idOf (mapping, "Zed"), 204);
    EXPECT_EQ (tickedTexts (mapping), juce::StringArray ({"Chromatic"}));
}

TEST_F (EditorSettingsMenu, AChangedNoteOrNameUnticksEveryMapUntilOneIsLoaded)
{
    // One changed note makes the current mapping differ from every file, so no map is ticked.
    processor.setTrackNote (0, processor.getTrackNote (0) + 1);
    EXPECT_TRUE (tickedTexts (subMenu ("MIDI Mapping")).isEmpty());

    // idOf reads a freshly built submenu, and choose uses the arrays that same build filled.
    choose (idOf (subMenu ("MIDI Mapping"), "White Keys"));
    EXPECT_EQ (tickedTexts (subMenu ("MIDI Mapping")), juce::StringArray ({"White Keys"}));

    // A changed track name counts as a change just as a note does.
    processor.setTrackName (2, "Rim");
    EXPECT_TRUE (tickedTexts (subMenu ("MIDI Mapping")).isEmpty());
}

TEST_F (EditorSettingsMenu, ChoosingAMapLoadsTheFileThatWasShown)
{
    // Distinct notes 50 to 57 and names let every track be checked after loading.
    MidiMap kit;
    kit.notes = {50, 51, 52, 53, 54, 55, 56, 57};
    kit.trackNames = {"K", "S", "H", "O", "L", "M", "R", "C"};
    ASSERT_TRUE (writeMidiMapFile (mapsFolder().getChildFile ("Kit.xml"), kit));

    // Built while the folder holds Chromatic, Kit and White Keys, so Kit is 201; a rebuild after
    // a.xml appears would list Kit at 202.
    const auto mapping = subMenu ("MIDI Mapping");
    // Files added after the menu was built must not shift the ids.
    ASSERT_TRUE (writeMidiMapFile (mapsFolder().getChildFile ("a.xml"), makeChromaticMidiMap()));
    choose (idOf (mapping, "Kit"));

    // The map id is the file name with its extension, and loading clears the modified flag.
    EXPECT_EQ (processor.getMidiMapId(), "Kit.xml");
    EXPECT_FALSE (processor.isMidiMapModified());
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (processor.getTrackNote (t), 50 + t);
        EXPECT_EQ (processor.getTrackName (t), kit.trackNames[(size_t)t]);
    }
}

TEST_F (EditorSettingsMenu, EveryListedMapLoadsBackslashesAndTildesIncluded)
{
    // Names holding a backslash, a leading tilde and a leading dot, each joined to the folder path
    // as a string.
    const juce::StringArray names{"Kit\\One.xml", "~Tilde.xml", ".hidden.xml"};
    for (int i = 0; i < names.size(); ++i)
    {
        auto map = makeChromaticMidiMap();
        // Each file gets its own note, 60 + i, so the loaded one can be told apart.
        map.notes.fill (60 + i);
        const juce::File file (mapsFolder().getFullPathName() + "/" + names[i]);
        ASSERT_TRUE (writeMidiMapFile (file, map));
    }

    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        // Rebuilt every pass; the shown text is the file name with its last ".xml" stripped.
        const auto mapping = subMenu ("MIDI Mapping");
        choose (idOf (mapping, names[i].upToLastOccurrenceOf (".xml", false, false)));
        EXPECT_EQ (processor.getMidiMapId(), names[i]);
        EXPECT_EQ (processor.getTrackNote (0), 60 + i);
    }
}

TEST_F (EditorSettingsMenu, AMapFileThatNoLongerLoadsChangesNothing)
{
    // The file is a valid map when listed and is then overwritten with something that is not one.
    ASSERT_TRUE (writeMidiMapFile (mapsFolder().getChildFile ("Kit.xml"), makeWhiteKeysMidiMap()));
    const auto mapping = subMenu ("MIDI Mapping");
    ASSERT_TRUE (mapsFolder().getChildFile ("Kit.xml").replaceWithText ("<NotAMap/>"));
    // Snapshot of the current mapping, which must survive the failed load unchanged.
    const auto before = processor.exportMidiMap();

    choose (idOf (mapping, "Kit"));

    // The id stays on the built-in map loaded at start.
    EXPECT_EQ (processor.getMidiMapId(), "Chromatic.xml");
    EXPECT_EQ (processor.exportMidiMap(), before);
}

TEST_F (EditorSettingsMenu, ChoosingAMapRefreshesThePadsWhetherOrNotItLoads)
{
    // One build serves both choices below, since no file is added in between.
    const auto mapping = subMenu ("MIDI Mapping");

    choose (idOf (mapping, "White Keys"));
    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE (t);
        // Pad labels use sharps, show the octave, and name middle C in octave 4.
        EXPECT_EQ (editor.trackPads[(size_t)t].noteLabel,
                   juce::MidiMessage::getMidiNoteName (processor.getTrackNote (t), true, true, 4));
    }

    // Chromatic now fails to load; the renamed track proves the pads were refreshed even so.
    ASSERT_TRUE (mapsFolder().getChildFile ("Chromatic.xml").replaceWithText ("<NotAMap/>"));
    processor.setTrackName (0, "Thump");
    choose (idOf (mapping, "Chromatic"));

    // The failed load leaves White Keys as the current map.
    EXPECT_EQ (processor.getMidiMapId(), "White Keys.xml");
    EXPECT_EQ (editor.trackPads[0].trackName, "Thump");
}

//==============================================================================
TEST_F (EditorSettingsMenu, WhatAUserChoseLastInAnyOfTwoWindowsIsWhatTheFileHolds)
{
    // A second plugin instance with a window of its own.
    TamborixAudioProcessor otherProcessor;
    // A second processor and editor whose choices land in the same settings file that storedValue
    // reads.
    TamborixAudioProcessorEditor other (otherProcessor);

    // Builds a menu from the given window and chooses the item by text there; when findSubMenu
    // finds nothing for the title, the top-level entries are searched, which the empty title below
    // relies on.
    const auto chooseIn =
        [] (TamborixAudioProcessorEditor& window, const juce::String& title, const juce::String& item)
    {
        juce::Array<juce::File> themes, maps;
        const auto entries = entriesOf (window.buildSettingsMenu (themes, maps));
        const auto* sub = findSubMenu (entries, title);
        const auto* top = sub != nullptr ? &sub->subMenu : &entries;
        for (const auto& entry : *top)
            if (entry.text == item)
                return window.handleSettingsMenuResult (entry.id, themes, maps);
        // Reached only when no entry has this text; the lambda then records a failure instead of
        // choosing.
        ADD_FAILURE() << "no item " << item;
    };

    // Each choice writes the file, so the editor's last Dark overrides the other window's Default.
    chooseIn (editor, "Themes", "Dark");
    chooseIn (other, "Themes", "Default");
    chooseIn (editor, "Themes", "Dark");
    EXPECT_EQ (storedValue ("selectedTheme"), "Dark.xml");

    // Each window flips its own switch; the file follows the last flip.
    const juce::String showSteps{"Show steps on track pads"};
    // Both windows start with the switch on: editor on→off writes 0, other on→off writes 0, editor
    // off→on writes 1, other off→on writes 1.
    chooseIn (editor, "", showSteps);
    EXPECT_EQ (storedValue ("showStepsOnTrackPads"), "0");
    chooseIn (other, "", showSteps);
    EXPECT_EQ (storedValue ("showStepsOnTrackPads"), "0");
    chooseIn (editor, "", showSteps);
    EXPECT_EQ (storedValue ("showStepsOnTrackPads"), "1");
    chooseIn (other, "", showSteps);
    EXPECT_EQ (storedValue ("showStepsOnTrackPads"), "1");
}

TEST_F (EditorSettingsMenu, ChoosingAThemeLoadsItStoresItAndAppliesIt)
{
    // Dark must reach both the static ThemeColours values and the editor's look and feel.
    choose (idOf (subMenu ("Themes"), "Dark"));

    EXPECT_EQ (ThemeColours::Background, juce::Colour (0xff31383e));
    EXPECT_EQ (ThemeColours::PopupBackground, juce::Colour (0xff3f3948));
    EXPECT_EQ (editor.lookAndFeel.findColour (juce::Label::textColourId), juce::Colour (0xffddd5ce));
    EXPECT_EQ (editor.lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               juce::Colour (0xffebc453));
    // The stored value is the file name with its extension.
    EXPECT_EQ (storedValue ("selectedTheme"), "Dark.xml");
    EXPECT_EQ (tickedTexts (subMenu ("Themes")), juce::StringArray ({"Dark"}));
}

TEST_F (EditorSettingsMenu, AThemeFileThatDoesNotLoadChangesNothing)
{
    choose (idOf (subMenu ("Themes"), "Dark"));
    // A file whose root element is not a theme's, so loading it fails.
    ASSERT_TRUE (themesFolder()
                     .getChildFile ("Broken.xml")
                     .replaceWithText ("<Other><Colours Background=\"#ff0000\"/></Other>"));
    // Captured after Dark has been applied, to compare once the failed load has run.
    const auto labelColour = editor.lookAndFeel.findColour (juce::Label::textColourId);

    choose (idOf (subMenu ("Themes"), "Broken"));

    // Colours, stored choice and tick all stay on Dark.
    EXPECT_EQ (ThemeColours::Background, juce::Colour (0xff31383e));
    EXPECT_EQ (editor.lookAndFeel.findColour (juce::Label::textColourId), labelColour);
    EXPECT_EQ (storedValue ("selectedTheme"), "Dark.xml");
    EXPECT_EQ (tickedTexts (subMenu ("Themes")), juce::StringArray ({"Dark"}));
}

//==============================================================================
TEST_F (EditorSettingsMenu, SetAsDefaultStoresTheCurrentMapIdEvenWhenModified)
{
    // The menu is built before the map changes; Set as Default stores whatever map id is current
    // at that moment.
    openMenu();
    processor.loadMidiMap ("White Keys.xml");
    processor.setTrackName (0, "Changed");
    // The stored value is the id alone, even though the session's mapping no longer matches that
    // file.
    ASSERT_TRUE (processor.isMidiMapModified());

    choose (setAsDefaultId);

    EXPECT_EQ (storedValue ("defaultMidiMap"), "White Keys.xml");
}

TEST_F (EditorSettingsMenu, PreviewSwitchFlipsAndIsStoredEachTime)
{
    openMenu();
    // Preview starts off, so the first choice turns it on and the second turns it off.
    for (const bool expected : {true, false})
    {
        SCOPED_TRACE (expected);
        choose (previewId);
        EXPECT_EQ (processor.enablePreviewDuringPlayback.load(), expected);
        // Read through a fresh handle, so this checks what is on disk, not a cached value.
        EXPECT_EQ (getEnablePreviewDuringPlayback (*openSettingsFile()), expected);
        // The key must be present after each flip, including the one that stores false.
        EXPECT_NE (storedValue ("enablePreviewDuringPlayback"), "<absent>");
        EXPECT_EQ (findEntry (openMenu(), previewId)->ticked, expected);
    }
}

TEST_F (EditorSettingsMenu, ShowStepsSwitchReachesEveryPadAndIsStored)
{
    openMenu();
    // Show steps starts on, so the flips go to false and then back to true.
    for (const bool expected : {false, true})
    {
        SCOPED_TRACE (expected);
        choose (showStepsId);
        EXPECT_EQ (editor.showStepsOnTrackPads, expected);
        // Every pad must take the new value, not only the editor's flag.
        for (const auto& pad : editor.trackPads)
            EXPECT_EQ (pad.showSteps, expected);
        EXPECT_EQ (getShowStepsOnTrackPads (*openSettingsFile()), expected);
        EXPECT_NE (storedValue ("showStepsOnTrackPads"), "<absent>");
        EXPECT_EQ (findEntry (openMenu(), showStepsId)->ticked, expected);
    }
}

TEST_F (EditorSettingsMenu, ChoicesMadeWhileAnotherProcessHoldsTheLockAreWrittenOnceItIsFreeWindowClosedOrNot)
{
    // A helper process holds the settings file's lock, so the editor's writes cannot land while it
    // runs.
    const auto holder = settingsWriterProcess::startHolder (home.settingsFile());
    ASSERT_TRUE (holder != nullptr);
    processor.loadMidiMap ("White Keys.xml");
    {
        // The window is destroyed at the end of this block, before the lock is freed.
        TamborixAudioProcessorEditor window (processor);
        juce::Array<juce::File> themes, maps;
        window.buildSettingsMenu (themes, maps);
        for (const auto id : {setAsDefaultId, previewId, showStepsId})
            window.handleSettingsMenuResult (id, themes, maps);
        // Nothing reached the file while the lock was held.
        EXPECT_EQ (storedValue ("defaultMidiMap"), "<absent>");
    }
    // The processor keeps the preview switch after its window closes.
    EXPECT_TRUE (processor.enablePreviewDuringPlayback.load());

    // Killing the holder frees the lock; the message loop is then run until the last queued key
    // appears on disk.
    ASSERT_TRUE (holder->kill());
    ASSERT_TRUE (holder->waitForProcessToFinish (10'000));
    EXPECT_TRUE (messageLoop::runUntil ([] { return storedValue ("showStepsOnTrackPads") != "<absent>"; }));
    EXPECT_EQ (storedValue ("defaultMidiMap"), "White Keys.xml");
    EXPECT_EQ (storedValue ("enablePreviewDuringPlayback"), "1");
    // Show steps started on and was flipped once, so "0"; preview started off, so "1".
    EXPECT_EQ (storedValue ("showStepsOnTrackPads"), "0");
}

TEST_F (EditorSettingsMenu, PatternChangeItemsSetTheModeAndTickOnlyIt)
{
    // One row per pattern change item: its text, its id and the mode it sets.
    struct Case
    {
        const char* text;
        int id;
        int mode;
    };
    // The order ends on Next Pattern, so the processor is back at its default mode 2 afterwards.
    for (const auto& c : {Case{"Next Beat", 21, 1}, Case{"Immediate", 20, 0}, Case{"Next Pattern", 22, 2}})
    {
        SCOPED_TRACE (c.text);
        openMenu();
        choose (c.id);
        EXPECT_EQ (processor.patternChangeQuantisation.load(), c.mode);
        EXPECT_EQ (tickedTexts (subMenu ("Pattern Change")), juce::StringArray ({c.text}));
    }
    // The mode is kept in the plugin state and never written to the settings file.
    EXPECT_EQ (storedValue ("patternChangeQuantisation"), "<absent>") << "part of the plugin state only";
}

TEST_F (EditorSettingsMenu, EveryAboutAddsAnotherCentredPopup)
{
    openMenu();
    // Each About choice adds a new popup rather than reusing an open one.
    choose (aboutId);
    choose (aboutId);

    std::vector<AboutPopup*> popups;
    for (auto* child : editor.getChildren())
        if (auto* about = dynamic_cast<AboutPopup*> (child))
            popups.push_back (about);

    // Exactly two popups must be children of the editor after two choices.
    ASSERT_EQ (popups.size(), 2u);
    for (auto* about : popups)
    {
        EXPECT_TRUE (about->isVisible());
        EXPECT_EQ (about->getBounds().getCentre(),
                   juce::Point<int> (editor.getWidth() / 2, editor.getHeight() / 2));
    }
    // A higher child index means drawn later, so the second popup is in front.
    EXPECT_GT (editor.getIndexOfChildComponent (popups[1]), editor.getIndexOfChildComponent (popups[0]))
        << "the newest one is in front";
}

TEST_F (EditorSettingsMenu, AnAboutBoxScalesWithTheWindowAndStaysCentredInIt)
{
    // Opened at a scale of 1.2; then the smallest and the largest window, and back.
    editor.setSize (1147, 348);
    openMenu();
    choose (aboutId);
    auto* about = componentTesting::findChild<AboutPopup> (editor);
    ASSERT_NE (about, nullptr);
    auto* ok = componentTesting::findButton (*about, "OK");
    ASSERT_NE (ok, nullptr);

    // The first size is the one it opened at, so that row sees where the box was put.
    const juce::Point<int> sizes[] = {{1147, 348}, {765, 232}, {1880, 580}, {956, 290}, {1147, 348}};
    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        editor.setSize (size.x, size.y);
        const auto scale = static_cast<float> (size.x) / 956.0f;
        // The box carries the same scaling transform as the pads, not a size of its own.
        EXPECT_EQ (about->getTransform(), juce::AffineTransform::scale (scale));
        EXPECT_EQ (about->getTransform(), editor.trackPads[0].getTransform()) << "as every other child";

        const auto window = editor.getLocalBounds().toFloat();
        // Positions are compared in the editor's coordinates, where the transform has been
        // applied.
        expectAboutBoxCentredAndScaled (editor.getLocalArea (about, about->getLocalBounds().toFloat()),
                                        window, scale);
        // The OK button must stay reachable inside the window at every size.
        EXPECT_TRUE (window.contains (editor.getLocalArea (ok, ok->getLocalBounds().toFloat())));
    }
}

TEST_F (EditorSettingsMenu, DismissedOrUnknownIdsChangeNothing)
{
    openMenu();
    const auto childCount = editor.getNumChildComponents();
    // 0 is a dismissed menu; the rest are ids no item uses, including one past the last theme, one
    // past the last map, and 301 just past the save item.
    for (int id : {0, 1, 3, 8, 99, 100 + themeFiles.size(), 200 + mapFiles.size(), 301})
        choose (id);

    // No child was added, so no About box opened.
    EXPECT_EQ (editor.getNumChildComponents(), childCount);
    EXPECT_EQ (processor.getMidiMapId(), "Chromatic.xml");
    EXPECT_EQ (processor.patternChangeQuantisation.load(), 2);
    EXPECT_FALSE (processor.enablePreviewDuringPlayback.load());
    EXPECT_TRUE (editor.showStepsOnTrackPads);
    // The background keeps the default from the first row of the theme colour table.
    EXPECT_EQ (ThemeColours::Background, themeColourTable()[0].defaultColour);
}

//==============================================================================
TEST_F (EditorSettingsMenu, SavingIntoTheMapsFolderWritesNamesAndLoadsTheNewMap)
{
    // One row per chosen name: what was chosen, the file expected on disk, and the name shown and
    // stored.
    struct Case
    {
        const char* chosen;
        const char* written;
        const char* shown;
    };
    // A missing extension gets ".xml", and a different last extension is replaced: "Drums.mid"
    // becomes "Drums.xml", and "Kit.old.txt" becomes "Kit.old.xml".
    for (const auto& c : {Case{"Kit", "Kit.xml", "Kit"}, Case{"Drums.mid", "Drums.xml", "Drums"},
                          Case{"Kit.old.txt", "Kit.old.xml", "Kit.old"}})
    {
        SCOPED_TRACE (c.chosen);
        processor.setTrackNote (1, 60);
        processor.setTrackName (1, "Clave");

        editor.saveMidiMapToFile (mapsFolder().getChildFile (c.chosen));

        const auto file = mapsFolder().getChildFile (c.written);
        MidiMap written;
        ASSERT_TRUE (readMidiMapFile (file, written));
        EXPECT_EQ (written.name, c.shown);
        EXPECT_EQ (written.notes[1], 60);
        EXPECT_EQ (written.trackNames[1], "Clave");
        // The chosen name itself must not also be created when it differs from the written one.
        EXPECT_FALSE (mapsFolder().getChildFile (c.chosen).existsAsFile() &&
                      juce::String (c.chosen) != c.written);

        // A save into the maps folder makes the new file the current, unmodified map.
        EXPECT_EQ (processor.getMidiMapId(), c.written);
        EXPECT_FALSE (processor.isMidiMapModified());
        EXPECT_EQ (tickedTexts (subMenu ("MIDI Mapping")), juce::StringArray ({c.shown}));
    }
}

TEST_F (EditorSettingsMenu, SavingIntoTheMapsFolderThroughALinkLoadsTheNewMap)
{
    const auto link = home.home().getChildFile ("Maps Link");
    // A link to the maps folder outside it; saving through it must still count as saving into the
    // folder.
    ASSERT_TRUE (mapsFolder().createSymbolicLink (link, true));
    processor.setTrackName (0, "Thump");

    editor.saveMidiMapToFile (link.getChildFile ("Kit"));

    EXPECT_EQ (processor.getMidiMapId(), "Kit.xml");
    EXPECT_FALSE (processor.isMidiMapModified());
    // The session's track names carry over into the saved and reloaded map.
    EXPECT_EQ (processor.getTrackName (0), "Thump");
}

TEST_F (EditorSettingsMenu, AMapSavedIntoTheMapsFolderUnderANameStartingWithATildeIsLoaded)
{
    // JUCE takes a name starting with "~" for a path of its own; the saved file
    // is found again by its plain name in "MidiMaps", as every load finds it.
    processor.setTrackName (0, "Thump");
    // The path is joined as a string so the tilde stays part of the file name.
    const juce::File chosen (mapsFolder().getFullPathName() + "/~Kit");

    editor.saveMidiMapToFile (chosen);

    EXPECT_TRUE (juce::File (mapsFolder().getFullPathName() + "/~Kit.xml").existsAsFile());
    EXPECT_EQ (processor.getMidiMapId(), "~Kit.xml");
    EXPECT_FALSE (processor.isMidiMapModified());
    EXPECT_EQ (processor.getTrackName (0), "Thump");
}

TEST_F (EditorSettingsMenu, ANameTypedIntoJucesOwnBrowserIsSavedInTheFolderShownOrRefusedWithAMessage)
{
    struct Case
    {
        const char* typed;
        const char* written; // nullptr: refused
    };
    const Case cases[]{
        {"Kit", "Kit.xml"}, {"Kit.xml", "Kit.xml"}, {"a~b", "a~b.xml"},   {"back\\slash", "back\\slash.xml"},
        {"~x", nullptr},    {"~", nullptr},         {"~root", nullptr},   {"~/Kit", nullptr},
        {".", nullptr},     {"..", nullptr},        {"sub/Kit", nullptr}, {"../Kit", nullptr},
        {"", nullptr},
    };

    // Installed as default so every warning box shown is recorded.
    BoxRecordingLookAndFeel boxLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&boxLook);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    // A browser in save mode, rooted in the maps folder.
    juce::FileBrowserComponent browser (flags, mapsFolder().getChildFile ("My Mapping.xml"), nullptr,
                                        nullptr);
    ASSERT_EQ (browser.getRoot(), mapsFolder());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        browser.setFileName (c.typed);
        // The name handed on must be exactly what was typed, including the empty string.
        ASSERT_EQ (MapSaveBrowser::typedNameOf (browser), c.typed);
        const auto namesBefore =
            std::vector{fileSystemTesting::namesIn (mapsFolder()), fileSystemTesting::namesIn (home.home()),
                        fileSystemTesting::namesIn (cwd)};
        const auto boxesBefore = boxLook.boxes.size();

        editor.saveMidiMapTyped (browser.getRoot(), MapSaveBrowser::typedNameOf (browser));

        if (c.written != nullptr)
        {
            EXPECT_TRUE (mapsFolder().getChildFile (c.written).existsAsFile());
            EXPECT_EQ (boxLook.boxes.size(), boxesBefore);
            // Deleting each written file lets "Kit.xml" prove it wrote, even though "Kit" wrote
            // the same file before it.
            mapsFolder().getChildFile (c.written).deleteFile();
            continue;
        }

        // JUCE's own answer would have led out of the folder shown.
        EXPECT_NE (browser.getSelectedFile (0).getParentDirectory(), mapsFolder());
        EXPECT_EQ ((std::vector{fileSystemTesting::namesIn (mapsFolder()),
                                fileSystemTesting::namesIn (home.home()), fileSystemTesting::namesIn (cwd)}),
                   namesBefore);
        // Exactly one warning per refused name, titled and worded as shown, with the typed name
        // quoted.
        ASSERT_EQ (boxLook.boxes.size(), boxesBefore + 1);
        EXPECT_EQ (boxLook.boxes.back().title, "Map Not Saved");
        EXPECT_TRUE (boxLook.boxes.back().message.startsWith ("\"" + juce::String (c.typed) +
                                                              "\" is not a file name"));
        EXPECT_EQ (boxLook.boxes.back().icon, juce::MessageBoxIconType::WarningIcon);
    }
    // Restores the default before boxLook goes out of scope, so no default look and feel is left
    // pointing at it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (EditorSettingsMenu, SavingElsewhereChangesNothingOfTheSession)
{
    const auto elsewhere = home.home().getChildFile ("Backups");
    ASSERT_TRUE (elsewhere.createDirectory());
    // An older Kit.xml in the maps folder that the backup named Kit must not touch.
    auto older = makeWhiteKeysMidiMap();
    older.trackNames[0] = "Old Kick";
    ASSERT_TRUE (writeMidiMapFile (mapsFolder().getChildFile ("Kit.xml"), older));

    // A backup named as a map in "MidiMaps", and one named as none.
    for (const juce::String name : {"Kit", "Spare"})
    {
        SCOPED_TRACE (name);
        processor.setTrackName (0, "Thump " + name);
        processor.setTrackNote (1, 60);
        const auto before = processor.exportMidiMap();

        // Saving outside the maps folder writes the file with ".xml" added but leaves the session
        // as it was.
        editor.saveMidiMapToFile (elsewhere.getChildFile (name));

        MidiMap written;
        ASSERT_TRUE (readMidiMapFile (elsewhere.getChildFile (name + ".xml"), written));
        EXPECT_EQ (written.trackNames[0], "Thump " + name);
        EXPECT_EQ (written.notes[1], 60);

        EXPECT_EQ (processor.exportMidiMap(), before);
        EXPECT_EQ (processor.getMidiMapId(), "Chromatic.xml");
        // The session stays on Chromatic.xml and stays modified, so the saved copy did not become
        // the loaded map.
        EXPECT_TRUE (processor.isMidiMapModified());

        // The state saved next holds the session's names.
        juce::MemoryBlock state;
        // The plugin state still carries the session's track name, not the name of any file.
        processor.getStateInformation (state);
        const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
        EXPECT_EQ (tree.getChildWithName ("Track")["name"].toString(), "Thump " + name);
    }

    MidiMap kit;
    ASSERT_TRUE (readMidiMapFile (mapsFolder().getChildFile ("Kit.xml"), kit));
    // The map in the maps folder is byte-for-byte the older one.
    EXPECT_EQ (kit, older);
}

TEST_F (EditorSettingsMenu, ACancelledOrFailedSaveChangesNothing)
{
    processor.setTrackName (0, "Thump");
    const auto before = processor.exportMidiMap();

    // An empty File stands for a cancelled dialog.
    editor.saveMidiMapToFile (juce::File());
    // Missing parent folders and a parent that is a plain file must both fail without side
    // effects.
    editor.saveMidiMapToFile (home.home().getChildFile ("missing/deeper/Kit"));
    ASSERT_TRUE (home.home().getChildFile ("Blocked").replaceWithText ("a file, not a folder"));
    editor.saveMidiMapToFile (home.home().getChildFile ("Blocked/Kit"));

    EXPECT_EQ (processor.getMidiMapId(), "Chromatic.xml");
    EXPECT_TRUE (processor.isMidiMapModified());
    // The map id, the modified flag and the mapping itself are all unchanged.
    EXPECT_EQ (processor.exportMidiMap(), before);
}

//==============================================================================
TEST_F (EditorSettingsMenu, AMapNamedInBytesThatWouldNotReadBackLoadsButIsNotOfferedAsDefault)
{
    // Names an older system made in Latin-1, or that hold an encoded surrogate.
    for (const std::string bytes : {"Caf\xE9.xml", "Kick\xED\xA0\x80.xml"})
    {
        SCOPED_TRACE (bytes);
        auto map = makeChromaticMidiMap();
        map.notes.fill (77);
        // Written under a plain name, then renamed so the name holds the raw bytes.
        const auto made = mapsFolder().getChildFile ("made.xml");
        ASSERT_TRUE (writeMidiMapFile (made, map));
        renameToBytes (made, bytes);

        openMenu();
        // Found by its bytes among the listed maps, and its id keeps those same bytes.
        choose (idOfFile (mapFiles, 200, bytes));
        EXPECT_EQ (processor.getMidiMapId().toStdString(), bytes);
        EXPECT_EQ (processor.getTrackNote (0), 77);

        const auto* setAsDefault = findEntry (subMenu ("MIDI Mapping"), setAsDefaultId);
        ASSERT_NE (setAsDefault, nullptr);
        // The map loads, but Set as Default is greyed out for it.
        EXPECT_FALSE (setAsDefault->enabled);

        // Even when chosen, it reaches no settings file, which stays readable.
        setUiScale (*openSettingsFile(), 1.5f);
        const auto settingsBefore = home.settingsFile().loadFileAsString();
        // Choosing the disabled id anyway leaves the file text identical.
        choose (setAsDefaultId);
        EXPECT_EQ (home.settingsFile().loadFileAsString(), settingsBefore);

        // Loading a map with a plain name enables Set as Default again.
        choose (idOf (subMenu ("MIDI Mapping"), "White Keys"));
        EXPECT_TRUE (findEntry (subMenu ("MIDI Mapping"), setAsDefaultId)->enabled);
        // Removed by its bytes so the next pass starts with only made.xml to write again.
        std::filesystem::remove (std::filesystem::path (mapsFolder().getFullPathName().toStdString()) /
                                 bytes);
    }
}

TEST_F (EditorSettingsMenu, ANonAsciiMapSetAsDefaultIsLoadedAtTheNextStart)
{
    // A name built from valid UTF-8, so it reads back and may be stored as the default.
    const auto name = juce::String::fromUTF8 ("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.xml");
    auto map = makeChromaticMidiMap();
    map.notes.fill (66);
    ASSERT_TRUE (writeMidiMapFile (mapsFolder().getChildFile (name), map));

    openMenu();
    choose (idOfFile (mapFiles, 200, name.toStdString()));
    ASSERT_EQ (processor.getMidiMapId(), name);
    EXPECT_TRUE (findEntry (subMenu ("MIDI Mapping"), setAsDefaultId)->enabled);
    choose (setAsDefaultId);

    // A new processor reads the default from the settings file and loads that map at construction.
    TamborixAudioProcessor nextStart;
    EXPECT_EQ (nextStart.getMidiMapId(), name);
    EXPECT_EQ (nextStart.getTrackNote (0), 66);
}

TEST_F (EditorSettingsMenu, AThemeChosenUnderANameStartingWithATildeIsTheOneTheNextWindowLoads)
{
    // A copy of Dark under a name starting with "~", joined as a string so the tilde stays in the
    // name.
    ASSERT_TRUE (themesFolder()
                     .getChildFile ("Dark.xml")
                     .copyFileTo (juce::File (themesFolder().getFullPathName() + "/~Mine.xml")));

    choose (idOf (subMenu ("Themes"), "~Mine"));
    ASSERT_EQ (storedValue ("selectedTheme"), "~Mine.xml");
    EXPECT_EQ (tickedTexts (subMenu ("Themes")), juce::StringArray ({"~Mine"}));

    // Colours are reset so that only the next window's load can bring back Dark's background.
    resetThemeColoursToDefaults();
    TamborixAudioProcessor otherProcessor;
    const TamborixAudioProcessorEditor nextWindow (otherProcessor);
    EXPECT_EQ (ThemeColours::Background, juce::Colour (0xff31383e));
}

TEST_F (EditorSettingsMenu, AThemeNamedInBytesThatWouldNotReadBackCannotBeChosen)
{
    // Feisar gives a stored choice and a colour to check against later.
    choose (idOf (subMenu ("Themes"), "Feisar"));
    const auto stored = home.settingsFile().loadFileAsString();
    const auto background = ThemeColours::Background;

    const std::string bytes = "Dark\xED\xA0\x80.xml";
    const auto copy = themesFolder().getChildFile ("copy.xml");
    ASSERT_TRUE (themesFolder().getChildFile ("Dark.xml").copyFileTo (copy));
    renameToBytes (copy, bytes);

    // The copy is listed but disabled, while the Dark it was copied from stays enabled.
    const auto themes = subMenu ("Themes");
    const auto id = idOfFile (themeFiles, 100, bytes);
    ASSERT_NE (findEntry (themes, id), nullptr);
    EXPECT_FALSE (findEntry (themes, id)->enabled);
    EXPECT_TRUE (findEntry (themes, idOf (themes, "Dark"))->enabled);

    // Choosing the disabled id anyway changes neither the colours nor the settings file.
    choose (id);
    EXPECT_EQ (ThemeColours::Background, background);
    EXPECT_EQ (home.settingsFile().loadFileAsString(), stored);
}
