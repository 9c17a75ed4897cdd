/*
 * Tests the per-user settings file. It covers the PropertiesFile options, defaults when the file
 * is absent, malformed or damaged, how each key is written and read back, and how stored text
 * converts to floats and switches. It also covers how several open handles to the same file keep
 * each other's changes. Processor tests check that construction reads the preview switch and the
 * default MIDI map without creating the file. Each case runs inside its own TemporaryHome, so no
 * file carries over between cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine/ApplicationSettings.h"
#include "engine/TamborixAudioProcessor.h"
#include "tests/support/TemporaryHome.h"

namespace
{
// Parses the file directly rather than through a settings handle, so the result shows what is on
// disk. It returns marker text when the file does not parse or no VALUE element has the key.
juce::String storedText (const TemporaryHome& home, const juce::String& key)
{
    const auto xml = juce::parseXML (home.settingsFile());
    if (xml == nullptr)
        return "<no file>";
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return "<absent>";
}

/** Stores the one key in the settings file before the processor reads it; a
    null value leaves the file absent. */
void storeSettingIfGiven (const TemporaryHome& home, const char* key, const char* value)
{
    if (value == nullptr)
        return;
    juce::StringPairArray values;
    values.set (key, value);
    home.writeSettings (values);
}
} // namespace

TEST (Settings, OptionsDescribeOnePerUserXmlFileInTheConfigFolder)
{
    TemporaryHome home;
    const auto options = getSettingsOptions();

    EXPECT_EQ (options.applicationName, "Tamborix");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "Tamborix");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    // Changes on a handle are saved by a timer after 3 s, in XML, with no inter-process lock.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

    // TemporaryHome redirects the default location, so both the options and an opened handle point
    // at the temporary file.
    EXPECT_EQ (options.getDefaultFile(), home.settingsFile());
    EXPECT_EQ (openSettingsFile()->getFile(), home.settingsFile());
}

TEST (Settings, WithoutAFileEveryKeyReadsItsDefaultAndNothingIsWritten)
{
    TemporaryHome home;
    {
        const auto settings = openSettingsFile();
        EXPECT_TRUE (getShowStepsOnTrackPads (*settings));
        EXPECT_FALSE (getEnablePreviewDuringPlayback (*settings));
        EXPECT_EQ (getUiScale (*settings), 1.0f);
        EXPECT_EQ (getDefaultMidiMap (*settings), "Chromatic.xml");
    }
    // Reading alone must not create the file, even once the handle has been destroyed.
    EXPECT_FALSE (home.settingsFile().exists());
}

TEST (Settings, MalformedFileReadsAsDefaults)
{
    TemporaryHome home;
    home.settingsFolder().createDirectory();
    // The XML is unterminated, so the stored 2.0 is ignored and every key falls back to its
    // default.
    home.settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"uiScale\" val=\"2.0\"");

    const auto settings = openSettingsFile();
    EXPECT_EQ (getUiScale (*settings), 1.0f);
    EXPECT_TRUE (getShowStepsOnTrackPads (*settings));
}

TEST (Settings, ADamagedFileReadsAsEmptyAndIsOnlyReplacedWhenASettingIsStored)
{
    // Files that JUCE's XML parser never returns from, or reads past the end of.
    const std::vector<std::pair<const char*, std::string>> damaged{
        {"processing instructions around text", "<?\?><PROPERTIES e=\"\"><?\?>7"},
        {"a lone 0xFF byte", "<PROPERTIES>\xff"},
        {"a reference running into the end", "<PROPERTIES>&<r>&#x;"},
        {"a valid value, then a processing instruction and text",
         "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/><?p?>x</PROPERTIES>"},
        // JUCE writes a value held as XML on one line to read it, and crashes
        // on an element with element children that follows text.
        {"a value whose XML JUCE's single-line writer crashes on",
         "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/><VALUE "
         "name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>"},
        {"the same with text after the inner element",
         "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/><VALUE "
         "name=\"x\"><a>t<b>u<c/></b>v</a></VALUE></PROPERTIES>"},
        {"long attributes on an element that follows text",
         "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/><VALUE name=\"x\"><a>t<b "
         "first=\"0123456789012345678901234567890123456789012345678901234567890\" second=\"x\"/></a></VALUE>"
         "</PROPERTIES>"},
    };

    // For each damaged text, construction and every read fall back to defaults and the bytes on
    // disk stay unchanged. Only an explicit setter replaces the file, and it keeps none of the old
    // values.
    for (const auto& [name, text] : damaged)
    {
        SCOPED_TRACE (name);
        TemporaryHome home;
        // Built from the string's size so that every byte, including ones that are not valid text,
        // is written exactly.
        const juce::MemoryBlock bytes (text.data(), text.size());
        ASSERT_TRUE (home.settingsFolder().createDirectory().wasOk());
        ASSERT_TRUE (home.settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));

        {
            TamborixAudioProcessor processor;
            EXPECT_FALSE (processor.enablePreviewDuringPlayback.load());
            EXPECT_EQ (processor.getMidiMapId(), "Chromatic.xml");

            const auto settings = openSettingsFile();
            EXPECT_EQ (getUiScale (*settings), 1.0f);
            EXPECT_TRUE (getShowStepsOnTrackPads (*settings));
            EXPECT_EQ (getDefaultMidiMap (*settings), "Chromatic.xml");
        }
        juce::MemoryBlock after;
        ASSERT_TRUE (home.settingsFile().loadFileAsData (after));
        // Compared byte for byte to prove that neither the processor nor the handle saved over the
        // damaged file.
        EXPECT_EQ (after, bytes) << "reading wrote over the file";

        setEnablePreviewDuringPlayback (*openSettingsFile(), true);
        EXPECT_EQ (storedText (home, "enablePreviewDuringPlayback"), "1");
        // uiScale appears in several damaged texts but is gone after the rewrite, because the
        // damaged file read as empty.
        EXPECT_EQ (storedText (home, "uiScale"), "<absent>");
        // A new processor picks up the switch that was just stored.
        EXPECT_TRUE (TamborixAudioProcessor().enablePreviewDuringPlayback.load());
    }
}

TEST (Settings, EachKeyIsOnDiskWhenItsSetterReturnsAndReadsBackThroughANewHandle)
{
    struct Case
    {
        const char* key;
        std::function<void (SettingsFile&)> write;
        std::function<void (const SettingsFile&)> expectRead;
        const char* text;
    };

    // Each key is given with its setter, a check through its getter, and the exact text the setter
    // writes, e.g. false as "0" and 1.5f as "1.5".
    const std::vector<Case> cases{
        {"showStepsOnTrackPads", [] (auto& s) { setShowStepsOnTrackPads (s, false); },
         [] (const auto& s) { EXPECT_FALSE (getShowStepsOnTrackPads (s)); }, "0"},
        {"enablePreviewDuringPlayback", [] (auto& s) { setEnablePreviewDuringPlayback (s, true); },
         [] (const auto& s) { EXPECT_TRUE (getEnablePreviewDuringPlayback (s)); }, "1"},
        {"uiScale", [] (auto& s) { setUiScale (s, 1.5f); },
         [] (const auto& s) { EXPECT_EQ (getUiScale (s), 1.5f); }, "1.5"},
        {"defaultMidiMap", [] (auto& s) { setDefaultMidiMap (s, "White Keys.xml"); },
         [] (const auto& s) { EXPECT_EQ (getDefaultMidiMap (s), "White Keys.xml"); }, "White Keys.xml"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // A fresh home per key, so an earlier case's write cannot satisfy a later check.
        TemporaryHome home;
        const auto writer = openSettingsFile();
        c.write (*writer);

        // Saved at once, not when the save timer or the handle's destructor gets to it.
        EXPECT_EQ (storedText (home, c.key), c.text);
        // Nothing pending on the writer confirms that the setter saved on its own.
        EXPECT_FALSE (writer->needsToBeSaved());
        c.expectRead (*openSettingsFile());
    }
}

TEST (Settings, AValueHeldAsXmlReadsAsJuceWritesItOnOneLine)
{
    TemporaryHome home;
    ASSERT_TRUE (home.settingsFolder().createDirectory().wasOk());
    ASSERT_TRUE (home.settingsFile().replaceWithText (
        "<PROPERTIES><VALUE name=\"state\">\n  <state a=\"1\">\n    <inner/>\n  </state>\n</VALUE>"
        "<VALUE name=\"mixed\"><a>t<b/>u</a></VALUE><VALUE name=\"uiScale\" val=\"2\"/>"
        "<VALUE name=\"wide\"><a b=\"0123456789012345678901234567890123456789012345678901234567890\" "
        "c=\"&amp;\"/></VALUE></PROPERTIES>"));

    const auto settings = openSettingsFile();
    // A multi-line element value comes back as one line with the indentation dropped. Mixed text
    // and elements come back as written, and the ampersand stays escaped.
    EXPECT_EQ (settings->getValue ("state"), "<state a=\"1\"><inner/></state>");
    EXPECT_EQ (settings->getValue ("mixed"), "<a>t<b/>u</a>");
    EXPECT_EQ (settings->getValue ("wide"),
               "<a b=\"0123456789012345678901234567890123456789012345678901234567890\" c=\"&amp;\"/>");
    EXPECT_EQ (getUiScale (*settings), 2.0f);
}

TEST (Settings, AStoredValueReadsBackEvenWhereItsXmlCannotGoOnOneLine)
{
    TemporaryHome home;
    const juce::String plainXml{"<state a=\"1\"><inner/></state>"};
    const juce::String mixedXml{"<a>t<b><c/></b></a>"};
    {
        const auto settings = openSettingsFile();
        setUiScale (*settings, 1.5f);
        settings->setValue ("plain", plainXml);
        settings->setValue ("mixed", mixedXml);
        // Values set with setValue are not saved by themselves; saveIfNeeded writes them along
        // with the scale.
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    const auto reader = openSettingsFile();
    EXPECT_EQ (getUiScale (*reader), 1.5f);
    // Both strings come back exactly, including the one with text before a nested element.
    EXPECT_EQ (reader->getValue ("plain"), plainXml);
    EXPECT_EQ (reader->getValue ("mixed"), mixedXml);
}

TEST (Settings, StoredScalesReadAsJuceReadsNumbersLongExponentsIncluded)
{
    const auto inf = std::numeric_limits<float>::infinity();
    // Each text is read as JUCE reads numbers: leading spaces are skipped, trailing junk is
    // ignored, and no number gives 0. Exponent zeros are allowed, so "0.015e000000000000000002" is
    // 0.015 * 100 = 1.5. Exponents beyond int range go to infinity, or to 0 when negative.
    const std::pair<const char*, float> cases[]{
        {"2.0", 2.0f},
        {" 1.25xyz", 1.25f},
        {"1.5e0", 1.5f},
        {"15e-1", 1.5f},
        {"1.5e00000000000000000000", 1.5f},
        {"0.015e000000000000000002", 1.5f},
        {"abc", 0.0f},
        // Exponents too long for the int JUCE reads them into.
        {"0.89E99999761581421", inf},
        {"-2e12345678901", -inf},
        {"3e-12345678901", 0.0f},
        {"1e2147483648", inf},
        {"1e999999999", inf},
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        TemporaryHome home;
        // Only uiScale is stored, and it is read back through a fresh handle.
        storeSettingIfGiven (home, "uiScale", text);
        EXPECT_EQ (getUiScale (*openSettingsFile()), expected);
    }
}

TEST (Settings, StoredSwitchesReadAsJuceReadsIntsAsTrueWhenNotZero)
{
    // Text is read as an int the way JUCE reads it and is true when non-zero. A leading "+" reads
    // as 0, and 4294967296 reads as 0 while 4294967297 reads as non-zero, so the value keeps only
    // its low 32 bits.
    const std::pair<const char*, bool> cases[]{
        {"1", true},
        {"0", false},
        {"7", true},
        {"-1", true},
        {" 12abc", true},
        {"abc", false},
        {"", false},
        {"+1", false},
        {"4294967296", false},
        {"4294967297", true},
        {"-2147483648", true},
        {"-4294967296", false},
        {"99999999999999999999999", true},
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        TemporaryHome home;
        storeSettingIfGiven (home, "showStepsOnTrackPads", text);
        EXPECT_EQ (getShowStepsOnTrackPads (*openSettingsFile()), expected);
    }
}

TEST (Settings, ScaleThatIsNotExactInBinaryComesBackAsTheSameFloat)
{
    TemporaryHome home;
    // 0.9f has no exact binary form; the written text must read back as the identical float, not a
    // neighbouring one.
    setUiScale (*openSettingsFile(), 0.9f);
    EXPECT_EQ (getUiScale (*openSettingsFile()), 0.9f);
}

TEST (Settings, SwitchingPreviewTwiceFromTheDefaultLeavesTheKeyFalse)
{
    TemporaryHome home;
    setEnablePreviewDuringPlayback (*openSettingsFile(), true);
    // The second handle reads the stored true and must still write the false that the switch
    // returns to.
    setEnablePreviewDuringPlayback (*openSettingsFile(), false);

    EXPECT_EQ (storedText (home, "enablePreviewDuringPlayback"), "0");
    EXPECT_FALSE (TamborixAudioProcessor().enablePreviewDuringPlayback.load());
}

TEST (Settings, AnOlderHandleNeverUndoesWhatANewerHandleStored)
{
    TemporaryHome home;
    const auto editorHandle = openSettingsFile();
    setUiScale (*editorHandle, 1.25f);

    // The settings menu stores a switch through a fresh handle of its own...
    setEnablePreviewDuringPlayback (*openSettingsFile(), true);
    setShowStepsOnTrackPads (*openSettingsFile(), false);

    // ...and later the long-lived editor handle saves its own keys.
    setUiScale (*editorHandle, 0.75f);
    editorHandle->setValue ("selectedTheme", "Dark.xml");
    // The older handle's save must keep the keys that the fresh handles stored in the meantime.
    editorHandle->saveIfNeeded();

    const auto reader = openSettingsFile();
    EXPECT_TRUE (getEnablePreviewDuringPlayback (*reader));
    EXPECT_FALSE (getShowStepsOnTrackPads (*reader));
    EXPECT_EQ (getUiScale (*reader), 0.75f);
    EXPECT_EQ (reader->getValue ("selectedTheme"), "Dark.xml");

    // The older handle has taken in the newer values as well.
    EXPECT_TRUE (getEnablePreviewDuringPlayback (*editorHandle));
}

TEST (Settings, AnOlderHandleKeepsItsOwnChangeOfAKeyOthersChangedEarlier)
{
    TemporaryHome home;
    const auto older = openSettingsFile();
    setDefaultMidiMap (*openSettingsFile(), "White Keys.xml");
    // The older handle never saw White Keys.xml stored, yet its own later choice still wins.
    setDefaultMidiMap (*older, "Mine.xml");

    EXPECT_EQ (getDefaultMidiMap (*openSettingsFile()), "Mine.xml");
}

TEST (Settings, AChoiceEqualToAHandlesStaleCopyIsStillSaved)
{
    // Handle A stores x, B stores y, A stores x again: A's copy still says x,
    // but the file says y, and the last choice is x.
    struct Case
    {
        const char* key;
        std::function<void (SettingsFile&, bool)> choose;
        const char* textOfFirst;
    };

    const std::vector<Case> cases{
        {"defaultMidiMap",
         [] (SettingsFile& s, bool first)
         { setDefaultMidiMap (s, first ? "White Keys.xml" : "Chromatic.xml"); },
         "White Keys.xml"},
        {"selectedTheme",
         [] (SettingsFile& s, bool first)
         {
             // A key without its own setter is written with setValue and saved explicitly.
             s.setValue ("selectedTheme", first ? "Dark.xml" : "Default.xml");
             s.saveIfNeeded();
         },
         "Dark.xml"},
        {"showStepsOnTrackPads", [] (SettingsFile& s, bool first) { setShowStepsOnTrackPads (s, !first); },
         "0"},
        {"enablePreviewDuringPlayback",
         [] (SettingsFile& s, bool first) { setEnablePreviewDuringPlayback (s, first); }, "1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        TemporaryHome home;
        const auto a = openSettingsFile();
        const auto b = openSettingsFile();

        c.choose (*a, true);
        c.choose (*b, false);
        // Confirms that B's choice really reached the file before A repeats its first one.
        ASSERT_NE (storedText (home, c.key), c.textOfFirst);
        c.choose (*a, true);

        EXPECT_EQ (storedText (home, c.key), c.textOfFirst);
        EXPECT_EQ (a->getValue (c.key), c.textOfFirst);
        // A's value equals what it held before B's write, yet the choice must still reach the file
        // and leave nothing pending.
        EXPECT_FALSE (a->needsToBeSaved());
    }
}

TEST (Settings, ProcessorReadsThePreviewSwitchAtConstruction)
{
    struct Case
    {
        const char* storedText; // nullptr: the key is absent
        bool expected;
    };

    // An absent key reads as false; any stored non-zero int, such as 7, turns preview on.
    for (const auto& c : {Case{nullptr, false}, Case{"1", true}, Case{"0", false}, Case{"7", true}})
    {
        SCOPED_TRACE (c.storedText == nullptr ? "absent" : c.storedText);
        TemporaryHome home;
        storeSettingIfGiven (home, "enablePreviewDuringPlayback", c.storedText);

        TamborixAudioProcessor processor;
        EXPECT_EQ (processor.enablePreviewDuringPlayback.load(), c.expected);
    }
}

TEST (Settings, ProcessorLoadsTheDefaultMidiMapAtConstruction)
{
    struct Case
    {
        const char* storedMap; // nullptr: the key is absent
        const char* expectedId;
        std::array<int, 8> expectedNotes;
    };

    const std::array<int, 8> chromatic{36, 37, 38, 39, 40, 41, 42, 43};
    const std::array<int, 8> whiteKeys{36, 38, 40, 41, 43, 45, 47, 48};
    const std::array<int, 8> allKick{36, 36, 36, 36, 36, 36, 36, 36};

    // An alias or a file name loads that map. A missing file, or a path leading out of the maps
    // folder, loads nothing: the id stays "whitekeys" and every note is 36.
    const std::vector<Case> cases{
        {nullptr, "Chromatic.xml", chromatic},           {"whitekeys", "White Keys.xml", whiteKeys},
        {"White Keys.xml", "White Keys.xml", whiteKeys}, {"Missing.xml", "whitekeys", allKick},
        {"../Tamborix.settings", "whitekeys", allKick},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedMap == nullptr ? "absent" : c.storedMap);
        TemporaryHome home;
        storeSettingIfGiven (home, "defaultMidiMap", c.storedMap);

        TamborixAudioProcessor processor;
        EXPECT_EQ (processor.getMidiMapId(), c.expectedId);
        // Whatever the outcome, construction leaves the map marked as unmodified, and track names
        // keep their defaults.
        EXPECT_FALSE (processor.isMidiMapModified());
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ (processor.getTrackNote (t), c.expectedNotes[(size_t)t]) << "track " << t;
            EXPECT_EQ (processor.getTrackName (t), defaultTrackNames[t]);
        }

        // Both built-in maps are in place after the first start, whatever loaded.
        EXPECT_TRUE (home.mapsFolder().getChildFile ("Chromatic.xml").existsAsFile());
        EXPECT_TRUE (home.mapsFolder().getChildFile ("White Keys.xml").existsAsFile());
    }
}

TEST (Settings, ConstructionWritesNoSettingsFile)
{
    TemporaryHome home;
    TamborixAudioProcessor processor;
    // Construction reads settings and writes built-in map files, yet it must not create the
    // settings file.
    EXPECT_FALSE (home.settingsFile().exists());
}
