/*
 * Checks the settings store that openSettingsFile opens with juce::PropertiesFile options. It
 * covers where the file lives, the defaults, reading damaged or hand-written files, and saving
 * every setter's change at once. It covers merging with changes made by other handles and by other
 * processes, and a lock file that keeps processes apart. It also covers moving an unreadable file
 * aside, following symbolic links, and which values may be stored. Each test gets its own settings
 * folder from TemporaryHome. storedText parses the file directly to see what is on disk, apart
 * from any handle. The settingsWriterProcess helpers start child processes that store keys or hold
 * the lock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "engine/TamborixAudioProcessor.h"
#include "engine/io/ApplicationSettings.h"
#include "engine/io/MidiMap.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/SettingsWriterProcess.h"
#include "tests/support/TemporaryHome.h"

#include <sys/socket.h>
#include <sys/un.h>

using namespace fileSystemTesting;

namespace
{
// Beside the settings file once a store has taken it; it stays, as JUCE's own do.
const std::string lockFileName{".Tamborix.settings.lock"};

// Parses the file with JUCE's XML parser instead of a settings handle, so it shows only what is on
// disk. It returns "<no file>" when parsing gives nothing, which happens for a missing file as
// well as a malformed one. It returns "<absent>" when no VALUE element names the key. If the key
// appears more than once, the first VALUE wins.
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

// Pins each option: one XML file per user, case-sensitive key names, a 3000 ms save delay and no
// JUCE process lock. The default file and the file an opened handle uses must both be the
// temporary home's settings file.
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
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

    EXPECT_EQ (options.getDefaultFile(), home.settingsFile());
    EXPECT_EQ (openSettingsFile()->getFile(), home.settingsFile());
}

// Every getter returns its default when no file exists. Opening and closing the handle must not
// create a file.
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
    EXPECT_FALSE (home.settingsFile().exists());
}

// The text stops inside a tag, so the whole file is treated as unreadable. uiScale therefore reads
// 1.0, not the 2.0 in the broken text.
TEST (Settings, MalformedFileReadsAsDefaults)
{
    TemporaryHome home;
    home.settingsFolder().createDirectory();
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

    for (const auto& [name, text] : damaged)
    {
        SCOPED_TRACE (name);
        TemporaryHome home;
        // Sized from the string rather than read up to a terminator, so every byte of the damaged
        // text is written and compared.
        const juce::MemoryBlock bytes (text.data(), text.size());
        ASSERT_TRUE (home.settingsFolder().createDirectory().wasOk());
        ASSERT_TRUE (home.settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));

        {
            // The processor reads its settings when it is built, so it too must come up on
            // defaults.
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
        EXPECT_EQ (after, bytes) << "reading wrote over the file";

        setEnablePreviewDuringPlayback (*openSettingsFile(), true);
        EXPECT_EQ (storedText (home, "enablePreviewDuringPlayback"), "1");
        EXPECT_EQ (storedText (home, "uiScale"), "<absent>");
        EXPECT_TRUE (TamborixAudioProcessor().enablePreviewDuringPlayback.load());
        // Kept beside the new file for its owner to mend.
        EXPECT_EQ (bytesOf (home.settingsFolder().getChildFile ("Tamborix.settings.unreadable")), bytes);
    }
}

// Each case runs in a fresh home, so the file starts absent. The file is parsed right after the
// setter returns. A false needsToBeSaved confirms that nothing is left pending, and a new handle
// reads the value back.
TEST (Settings, EachKeyIsOnDiskWhenItsSetterReturnsAndReadsBackThroughANewHandle)
{
    struct Case
    {
        const char* key;
        std::function<void (SettingsFile&)> write;
        std::function<void (const SettingsFile&)> expectRead;
        const char* text;
    };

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
        TemporaryHome home;
        const auto writer = openSettingsFile();
        c.write (*writer);

        // Saved at once, not when the save timer or the handle's destructor gets to it.
        EXPECT_EQ (storedText (home, c.key), c.text);
        EXPECT_FALSE (writer->needsToBeSaved());
        c.expectRead (*openSettingsFile());
    }
}

// A VALUE with element content and no val attribute reads as that XML on one line. The indentation
// between elements disappears in "state", the text mixed with elements stays in "mixed", and the
// long attribute list in "wide" is not wrapped, with &amp; kept escaped.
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
    EXPECT_EQ (settings->getValue ("state"), "<state a=\"1\"><inner/></state>");
    EXPECT_EQ (settings->getValue ("mixed"), "<a>t<b/>u</a>");
    EXPECT_EQ (settings->getValue ("wide"),
               "<a b=\"0123456789012345678901234567890123456789012345678901234567890\" c=\"&amp;\"/>");
    EXPECT_EQ (getUiScale (*settings), 2.0f);
}

// A value that is itself XML is stored through setValue and read back unchanged. This includes the
// text-then-element shape from the damaged-file cases.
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
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    const auto reader = openSettingsFile();
    EXPECT_EQ (getUiScale (*reader), 1.5f);
    EXPECT_EQ (reader->getValue ("plain"), plainXml);
    EXPECT_EQ (reader->getValue ("mixed"), mixedXml);
}

// The scale is read as a leading float: leading spaces and trailing junk are ignored, and text
// that is not a number gives 0. For example, "0.015e...02" is 0.015 times 10^2, which is 1.5. An
// exponent past int range goes to infinity or zero by its sign. For instance, "1e2147483648" would
// wrap to -2147483648 in 32 bits, yet it must read as infinity.
TEST (Settings, StoredScalesReadAsJuceReadsNumbersLongExponentsIncluded)
{
    const auto inf = std::numeric_limits<float>::infinity();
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
        storeSettingIfGiven (home, "uiScale", text);
        EXPECT_EQ (getUiScale (*openSettingsFile()), expected);
    }
}

// A switch is true when the integer read from its text is nonzero. In the cases, 4294967296 is
// 2^32 and reads false, while 2^32 + 1 reads true, so only the low 32 bits decide. A leading '+'
// gives false, but leading spaces are skipped.
TEST (Settings, StoredSwitchesReadAsJuceReadsIntsAsTrueWhenNotZero)
{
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

// 0.9 has no exact binary form, so the stored text must read back as the very same float, not a
// neighbour.
TEST (Settings, ScaleThatIsNotExactInBinaryComesBackAsTheSameFloat)
{
    TemporaryHome home;
    setUiScale (*openSettingsFile(), 0.9f);
    EXPECT_EQ (getUiScale (*openSettingsFile()), 0.9f);
}

// Storing false after true must leave "0" on disk rather than removing the key, even though false
// is the default.
TEST (Settings, SwitchingPreviewTwiceFromTheDefaultLeavesTheKeyFalse)
{
    TemporaryHome home;
    setEnablePreviewDuringPlayback (*openSettingsFile(), true);
    setEnablePreviewDuringPlayback (*openSettingsFile(), false);

    EXPECT_EQ (storedText (home, "enablePreviewDuringPlayback"), "0");
    EXPECT_FALSE (TamborixAudioProcessor().enablePreviewDuringPlayback.load());
}

// A long-lived handle that saves later must merge with what other handles wrote in the meantime.
// The switches stored by others survive, its own uiScale and selectedTheme win, and the handle
// itself then reports the newer switch.
TEST (Settings, AnOlderHandleNeverUndoesWhatANewerHandleStored)
{
    TemporaryHome home;
    const auto editorHandle = openSettingsFile();
    setUiScale (*editorHandle, 1.25f);

    // Another window stores a switch through handles of its own...
    setEnablePreviewDuringPlayback (*openSettingsFile(), true);
    setShowStepsOnTrackPads (*openSettingsFile(), false);

    // ...and later the long-lived editor handle saves its own keys.
    setUiScale (*editorHandle, 0.75f);
    editorHandle->setValue ("selectedTheme", "Dark.xml");
    editorHandle->saveIfNeeded();

    const auto reader = openSettingsFile();
    EXPECT_TRUE (getEnablePreviewDuringPlayback (*reader));
    EXPECT_FALSE (getShowStepsOnTrackPads (*reader));
    EXPECT_EQ (getUiScale (*reader), 0.75f);
    EXPECT_EQ (reader->getValue ("selectedTheme"), "Dark.xml");

    // The older handle has taken in the newer values as well.
    EXPECT_TRUE (getEnablePreviewDuringPlayback (*editorHandle));
}

// The older handle's change comes last in time, so it must be the value that ends up stored, even
// though another handle changed the key after the older one was opened.
TEST (Settings, AnOlderHandleKeepsItsOwnChangeOfAKeyOthersChangedEarlier)
{
    TemporaryHome home;
    const auto older = openSettingsFile();
    setDefaultMidiMap (*openSettingsFile(), "White Keys.xml");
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
             // saveIfNeeded makes this plain setValue reach the file at once, as the typed setters
             // do.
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
        ASSERT_NE (storedText (home, c.key), c.textOfFirst);
        // a still holds the first choice in memory, but the file holds b's choice, so this store
        // must not be skipped as unchanged.
        c.choose (*a, true);

        EXPECT_EQ (storedText (home, c.key), c.textOfFirst);
        EXPECT_EQ (a->getValue (c.key), c.textOfFirst);
        EXPECT_FALSE (a->needsToBeSaved());
    }
}

//==============================================================================
using settingsWriterProcess::startHolder;
using settingsWriterProcess::startWriter;

namespace
{
/** Two processes store their keys one by one, each with a save of its own, as
    the standalone app and a plugin in a host store their users' choices. */
void storeFromTwoProcessesAndExpectNothingLost (const TemporaryHome& home, int storesEach, bool asOtherUser)
{
    const auto path = home.settingsFile().getFullPathName();
    // Each writer stores storesEach keys named by its prefix and a counter, each with "value of "
    // plus the key as its value. For example, first0 holds "value of first0", so the reader below
    // can rebuild every pair.
    const auto first = startWriter ({"store", path, "first", juce::String (storesEach)}, asOtherUser);
    const auto second = startWriter ({"store", path, "second", juce::String (storesEach)}, asOtherUser);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    // Each store is a save of its own from a separate process, so each writer gets up to two
    // minutes.
    ASSERT_TRUE (first->waitForProcessToFinish (120'000));
    ASSERT_TRUE (second->waitForProcessToFinish (120'000));
    // A nonzero exit code is reported as stores that failed.
    EXPECT_EQ (first->getExitCode(), 0u) << "stores that failed";
    EXPECT_EQ (second->getExitCode(), 0u) << "stores that failed";

    const auto reader = openSettingsFile();
    juce::StringArray lost;
    for (const juce::String prefix : {"first", "second"})
        for (int i = 0; i < storesEach; ++i)
            if (const auto key = prefix + juce::String (i); reader->getValue (key) != "value of " + key)
                lost.add (key);
    EXPECT_TRUE (lost.isEmpty()) << lost.size() << " lost, among them " << lost[0];
}
} // namespace

// 150 stores from each process race on the one file.
TEST (Settings, TwoProcessesStoringAtOnceLoseNoChoice)
{
    TemporaryHome home;
    storeFromTwoProcessesAndExpectNothingLost (home, 150, false);
}

// While a child process holds the lock, a store keeps its change in memory. saveIfNeeded returns
// false and the handle says it is waiting, and neither the file nor the folder's names change.
// Once the holder is killed, the message loop alone completes the save, and the earlier uiScale
// survives it.
TEST (Settings, AStoreWhileAnotherProcessHoldsTheLockKeepsItsChangeAndWritesItOnceTheLockIsFree)
{
    TemporaryHome home;
    juce::StringPairArray values;
    values.set ("uiScale", "1.25");
    home.writeSettings (values);
    const auto before = bytesOf (home.settingsFile());

    // Another process in the middle of a store, or stopped there, for longer
    // than any store may wait.
    const auto holder = startHolder (home.settingsFile());
    ASSERT_TRUE (holder != nullptr);
    const auto namesBefore = namesIn (home.settingsFolder());

    const auto settings = openSettingsFile();
    ASSERT_TRUE (settings->setValue ("selectedTheme", "Dark.xml"));
    EXPECT_FALSE (settings->saveIfNeeded());
    EXPECT_TRUE (settings->isWaitingForLock());
    EXPECT_TRUE (settings->needsToBeSaved());
    EXPECT_EQ (bytesOf (home.settingsFile()), before);
    EXPECT_EQ (namesIn (home.settingsFolder()), namesBefore);

    // A process that dies holds nothing any more; the change is written
    // without anyone asking again.
    ASSERT_TRUE (holder->kill());
    ASSERT_TRUE (holder->waitForProcessToFinish (10'000));
    // Runs the message loop until the pending change has been written.
    EXPECT_TRUE (messageLoop::runUntil ([&] { return !settings->needsToBeSaved(); }));
    EXPECT_FALSE (settings->isWaitingForLock());
    const auto reader = openSettingsFile();
    EXPECT_EQ (reader->getValue ("selectedTheme"), "Dark.xml");
    EXPECT_EQ (getUiScale (*reader), 1.25f);
}

TEST (Settings, AChangeStillWaitingForTheLockWhenItsHandleClosesIsWrittenLater)
{
    // Once the lock is free, or at the latest as the program ends, even while
    // a stopped process holds the lock for good.
    for (const auto programEnds : {false, true})
    {
        SCOPED_TRACE (programEnds ? "the program ends" : "the lock is let go");
        TemporaryHome home;
        const auto holder = startHolder (home.settingsFile());
        ASSERT_TRUE (holder != nullptr);

        // In the ending case, a child process stores the value, prints "waiting" and must exit
        // with status 0 while the holder still has the lock. The value must still be in the file
        // once the holder is gone.
        if (programEnds)
        {
            const auto writer = startWriter (
                {"store-then-end", home.settingsFile().getFullPathName(), "selectedTheme", "Dark.xml"});
            ASSERT_TRUE (writer != nullptr);
            EXPECT_EQ (settingsWriterProcess::firstLineOf (*writer), "waiting");
            ASSERT_TRUE (writer->waitForProcessToFinish (30'000));
            EXPECT_EQ (writer->getExitCode(), 0u);
        }
        else
        {
            {
                // The handle closes while it is still waiting, and its change must not be dropped
                // along with it.
                const auto settings = openSettingsFile();
                ASSERT_TRUE (settings->setValue ("selectedTheme", "Dark.xml"));
                EXPECT_FALSE (settings->saveIfNeeded());
                EXPECT_TRUE (settings->isWaitingForLock());
            }
            setShowStepsOnTrackPads (*openSettingsFile(), false);
            // A second store through another handle while the lock is held does not create the
            // file either.
            EXPECT_FALSE (home.settingsFile().exists());
        }

        ASSERT_TRUE (holder->kill());
        ASSERT_TRUE (holder->waitForProcessToFinish (10'000));
        EXPECT_TRUE (messageLoop::runUntil (
            [&] { return openSettingsFile()->getValue ("selectedTheme") == "Dark.xml"; }));
        // The later switch, stored through another handle, must also arrive once the lock is free.
        if (!programEnds)
        {
            EXPECT_TRUE (
                messageLoop::runUntil ([] { return !getShowStepsOnTrackPads (*openSettingsFile()); }));
        }
    }
}

namespace
{
/** A socket bound to the path: a file system entry that nothing can open. */
bool bindSocketAt (const juce::File& path)
{
    const auto socket = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto text = path.getFullPathName().toStdString();
    // sun_path must hold the path and its terminating zero, so a path as long as the buffer is
    // refused. address was zeroed, so the copy leaves the terminator in place.
    if (socket < 0 || text.size() >= sizeof (address.sun_path))
        return false;
    std::copy (text.begin(), text.end(), address.sun_path);
    const auto bound = ::bind (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (socket);
    return bound;
}

/** A lock file the storing processes may only read: one root left behind,
    where the test runs as root (the writers then run as another user), or
    one its owner made read-only. */
bool placeReadOnlyLockFile (const TemporaryHome& home, const juce::File& lockFile)
{
    // The lock file gets mode 0444, so it can only be read.
    if (!lockFile.create().wasOk() || ::chmod (lockFile.getFullPathName().toRawUTF8(), 0444) != 0)
        return false;
    // Root ignores file permissions. When the test runs as root, the writers run as another user
    // instead. The home folder is opened to 0755 so that user can reach the settings folder, and
    // the folder is handed to them so they can create files there. The lock file stays root's and
    // read-only to them.
    if (::geteuid() != 0)
        return true;

    const auto other = static_cast<uid_t> (settingsWriterProcess::otherUserId);
    return ::chmod (home.home().getFullPathName().toRawUTF8(), 0755) == 0 &&
           ::chown (home.settingsFolder().getFullPathName().toRawUTF8(), other, other) == 0;
}
} // namespace

// Whatever occupies the lock file's name, a holder's lock must still stop another save until the
// holder dies. The entry may be a read-only file, a folder or a socket. Two writers must then
// still lose nothing, and the earlier selectedTheme must survive their stores.
TEST (Settings, WhateverStandsInTheLockFilesPlaceTheLockStillKeepsProcessesApart)
{
    struct Case
    {
        const char* description;
        std::function<bool (const TemporaryHome&, const juce::File&)> place;
        bool writersAsOtherUser;
    };
    const Case cases[]{
        {"a lock file the writers may only read", placeReadOnlyLockFile, true},
        {"a folder",
         [] (const TemporaryHome&, const juce::File& lock) { return lock.createDirectory().wasOk(); }, false},
        {"a socket, which nothing opens",
         [] (const TemporaryHome&, const juce::File& lock) { return bindSocketAt (lock); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryHome home;
        const auto lockFile = home.settingsFolder().getChildFile (lockFileName);
        ASSERT_TRUE (home.settingsFolder().createDirectory().wasOk());
        ASSERT_TRUE (c.place (home, lockFile));

        // One process holds the lock: another's store waits for it.
        {
            const auto holder = startHolder (home.settingsFile(), c.writersAsOtherUser);
            ASSERT_TRUE (holder != nullptr);
            const auto settings = openSettingsFile();
            ASSERT_TRUE (settings->setValue ("selectedTheme", "Dark.xml"));
            EXPECT_FALSE (settings->saveIfNeeded());
            // The file still being absent shows that the store waited rather than writing without
            // the lock.
            EXPECT_FALSE (home.settingsFile().exists());

            ASSERT_TRUE (holder->kill());
            ASSERT_TRUE (holder->waitForProcessToFinish (10'000));
            EXPECT_TRUE (messageLoop::runUntil ([&] { return !settings->needsToBeSaved(); }));
            EXPECT_EQ (openSettingsFile()->getValue ("selectedTheme"), "Dark.xml");
        }

        // Two processes storing at once lose nothing.
        storeFromTwoProcessesAndExpectNothingLost (home, 60, c.writersAsOtherUser);
        const auto reader = openSettingsFile();
        EXPECT_EQ (reader->getValue ("selectedTheme"), "Dark.xml");
    }
}

TEST (Settings, WhereNoLockCanBeHadAtAllEveryStoreIsStillWritten)
{
    // Nothing in the lock file's place can be opened, nor can the folder
    // (the writers may enter it and write in it, but not read it).
    TemporaryHome home;
    const auto folder = home.settingsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (bindSocketAt (folder.getChildFile (lockFileName)));
    // As root, the writers run as another user so that the folder's permissions apply to them, and
    // the folder is handed to that user.
    const auto asOtherUser = ::geteuid() == 0;
    if (asOtherUser)
    {
        const auto other = static_cast<uid_t> (settingsWriterProcess::otherUserId);
        ASSERT_EQ (::chmod (home.home().getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), other, other), 0);
    }
    // 0300 lets the owner write in the folder and enter it, but not list it.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0300), 0);

    constexpr int stores = 20;
    const auto writer = startWriter (
        {"store", home.settingsFile().getFullPathName(), "key", juce::String (stores)}, asOtherUser);
    ASSERT_TRUE (writer != nullptr);
    ASSERT_TRUE (writer->waitForProcessToFinish (60'000));
    EXPECT_EQ (writer->getExitCode(), 0u) << "stores that failed";

    const auto reader = openSettingsFile();
    for (int i = 0; i < stores; ++i)
        EXPECT_EQ (reader->getValue ("key" + juce::String (i)), "value of key" + juce::String (i));
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
}

// The processor reads enablePreviewDuringPlayback when it is built. An absent key means off, and
// any nonzero number, 7 included, means on.
TEST (Settings, ProcessorReadsThePreviewSwitchAtConstruction)
{
    struct Case
    {
        const char* storedText; // nullptr: the key is absent
        bool expected;
    };

    for (const auto& c : {Case{nullptr, false}, Case{"1", true}, Case{"0", false}, Case{"7", true}})
    {
        SCOPED_TRACE (c.storedText == nullptr ? "absent" : c.storedText);
        TemporaryHome home;
        storeSettingIfGiven (home, "enablePreviewDuringPlayback", c.storedText);

        TamborixAudioProcessor processor;
        EXPECT_EQ (processor.enablePreviewDuringPlayback.load(), c.expected);
    }
}

// An absent key gives the chromatic map. "whitekeys" and "White Keys.xml" both load the white-keys
// map under the id "White Keys.xml". A missing file, or a relative path leading upward out of the
// maps folder, leaves the id "whitekeys" with every track on note 36. In every case the track
// names stay the defaults and the map is not marked modified.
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

// Building a processor reads the settings and puts the built-in maps in place, but it must not
// create the settings file.
TEST (Settings, ConstructionWritesNoSettingsFile)
{
    TemporaryHome home;
    TamborixAudioProcessor processor;
    EXPECT_FALSE (home.settingsFile().exists());
}

//==============================================================================
namespace
{
// Well-formed up to a lone 0xFF byte inside the root. The file cannot be read even though it holds
// a valid uiScale.
const std::string unreadableSettings = "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/>\xff</PROPERTIES>";
} // namespace

// Before the first save over an unreadable file, its bytes are moved to the .unreadable name, or
// to the first of -2, -3 and so on that is not yet taken. Files kept earlier stay as they were.
// The folder ends up holding just those files, the lock file and the new settings file.
// Well-formed XML that holds no settings counts as unreadable too.
TEST (Settings, AnUnreadableFileIsMovedAsideUnderANameNotYetTakenBeforeANewOneIsWritten)
{
    struct Case
    {
        const char* description;
        std::vector<std::string> takenNames; // kept files from earlier, each must stay as it is
        std::string expectedName;
        std::string contents = unreadableSettings;
    };
    const std::vector<Case> cases{
        {"the first", {}, "Tamborix.settings.unreadable"},
        {"one kept before", {"Tamborix.settings.unreadable"}, "Tamborix.settings.unreadable-2"},
        {"two kept before",
         {"Tamborix.settings.unreadable", "Tamborix.settings.unreadable-2"},
         "Tamborix.settings.unreadable-3"},
        {"well-formed XML that holds no settings", {}, "Tamborix.settings.unreadable", "<NotSettings/>"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryHome home;
        ASSERT_TRUE (writeBytes (home.settingsFile(), c.contents));
        for (const auto& name : c.takenNames)
            ASSERT_TRUE (writeBytes (home.settingsFolder().getChildFile (name), "kept from before: " + name));

        const auto settings = openSettingsFile();
        setUiScale (*settings, 1.5f);

        EXPECT_EQ (getUiScale (*openSettingsFile()), 1.5f);
        EXPECT_EQ (bytesOf (home.settingsFolder().getChildFile (c.expectedName)), blockOf (c.contents));
        for (const auto& name : c.takenNames)
            EXPECT_EQ (bytesOf (home.settingsFolder().getChildFile (name)),
                       blockOf ("kept from before: " + name));

        auto expectedNames = c.takenNames;
        expectedNames.push_back (lockFileName);
        expectedNames.push_back ("Tamborix.settings");
        expectedNames.push_back (c.expectedName);
        // Sorted to match the order in which namesIn lists the folder.
        std::sort (expectedNames.begin(), expectedNames.end());
        EXPECT_EQ (namesIn (home.settingsFolder()), expectedNames);

        // The new file reads fine, so the next save simply replaces it.
        setShowStepsOnTrackPads (*settings, false);
        EXPECT_EQ (namesIn (home.settingsFolder()), expectedNames);
    }
}

// The new settings file takes the mode of the file that was moved aside, not a default. A file
// created with mode 0666 under the umask of 022 would get 0644, so the 0600, 0640 and 0664 cases
// each differ from that.
TEST (Settings, TheNewFileAfterAMoveAsideKeepsThePermissionsOfTheFileMovedAside)
{
    // Whatever the permissions new files get by default.
    const auto mask = ::umask (022);
    for (const mode_t permissions : {0600, 0640, 0664, 0644})
    {
        SCOPED_TRACE (permissions);
        TemporaryHome home;
        ASSERT_TRUE (writeBytes (home.settingsFile(), unreadableSettings));
        ASSERT_EQ (::chmod (home.settingsFile().getFullPathName().toRawUTF8(), permissions), 0);

        setUiScale (*openSettingsFile(), 1.5f);

        EXPECT_EQ (getUiScale (*openSettingsFile()), 1.5f);
        EXPECT_EQ (permissionsOf (home.settingsFolder().getChildFile ("Tamborix.settings.unreadable")),
                   permissions);
        EXPECT_EQ (permissionsOf (home.settingsFile()), permissions);
    }
    ::umask (mask);
}

TEST (Settings, ALinkIsFollowedFromTheFolderItReallyLivesIn)
{
    // The settings folder reached through a link, the settings file a relative
    // link out of the real folder: "../shared" is beside the real folder.
    for (const auto folderIsLinked : {false, true})
    {
        SCOPED_TRACE (folderIsLinked ? "a linked settings folder" : "a real settings folder");
        TemporaryHome home;
        const auto realFolder =
            folderIsLinked ? home.home().getChildFile ("real/Tamborix") : home.settingsFolder();
        const auto shared = realFolder.getSiblingFile ("shared");
        ASSERT_TRUE (realFolder.createDirectory().wasOk());
        ASSERT_TRUE (shared.createDirectory().wasOk());
        if (folderIsLinked)
            std::filesystem::create_symlink (pathOf (realFolder), pathOf (home.settingsFolder()));
        // The link target is relative, so it must be resolved against the folder the link really
        // sits in. When the settings folder is itself a link, resolving against the linked path
        // would point at a "shared" beside that link, which the last check rules out.
        std::filesystem::create_symlink ("../shared/tamborix.xml",
                                         pathOf (realFolder.getChildFile ("Tamborix.settings")));

        const auto settings = openSettingsFile();
        ASSERT_TRUE (settings->setValue ("selectedTheme", "Dark.xml"));
        EXPECT_TRUE (settings->saveIfNeeded());

        EXPECT_EQ (openSettingsFile()->getValue ("selectedTheme"), "Dark.xml");
        // The lock file is created beside the link's target and named after it, and nothing new
        // appears in the real folder.
        EXPECT_EQ (namesIn (shared), (std::vector<std::string>{".tamborix.xml.lock", "tamborix.xml"}));
        EXPECT_EQ (namesIn (realFolder), std::vector<std::string>{"Tamborix.settings"});
        if (folderIsLinked)
        {
            EXPECT_FALSE (home.home().getChildFile ("shared").exists()) << "written beside the link";
        }
    }
}

// An empty file has nothing to keep, so it is written over directly and no .unreadable copy
// appears.
TEST (Settings, AnEmptyFileHoldsNothingToKeepAndIsWrittenOverInPlace)
{
    TemporaryHome home;
    ASSERT_TRUE (writeBytes (home.settingsFile(), ""));

    setUiScale (*openSettingsFile(), 1.5f);

    EXPECT_EQ (getUiScale (*openSettingsFile()), 1.5f);
    EXPECT_EQ (namesIn (home.settingsFolder()),
               (std::vector<std::string>{lockFileName, "Tamborix.settings"}));
}

// Under a size limit of 100 the save fails. The file keeps its earlier bytes, no other file is
// left in the folder, and the change stays pending. A later save with room succeeds and keeps the
// earlier uiScale.
TEST (Settings, AFullDiskLeavesTheSettingsFileAsItWasAndTheChangeToSaveLater)
{
    TemporaryHome home;
    juce::StringPairArray values;
    values.set ("uiScale", "1.25");
    values.set ("selectedTheme", "Dark.xml");
    home.writeSettings (values);
    const auto before = bytesOf (home.settingsFile());
    const auto settings = openSettingsFile();

    bool saved = true;
    {
        const ScopedFileSizeLimit limit (100);
        settings->setValue ("defaultMidiMap", "White Keys.xml");
        saved = settings->saveIfNeeded();
    }

    EXPECT_FALSE (saved);
    EXPECT_EQ (bytesOf (home.settingsFile()), before);
    EXPECT_EQ (namesIn (home.settingsFolder()),
               (std::vector<std::string>{lockFileName, "Tamborix.settings"}));
    EXPECT_TRUE (settings->needsToBeSaved());

    ASSERT_TRUE (settings->saveIfNeeded());
    const auto reader = openSettingsFile();
    EXPECT_EQ (getDefaultMidiMap (*reader), "White Keys.xml");
    EXPECT_EQ (getUiScale (*reader), 1.25f);
}

// A settings file that is a symbolic link is saved through the link. The link keeps its target
// text, and the target receives the change. With an unreadable target, the target's old bytes are
// kept as tamborix.xml.unreadable beside the target, and uiScale reads as its default.
TEST (Settings, ASettingsFileThatIsASymbolicLinkIsWrittenThroughAndStaysALink)
{
    for (const auto targetReads : {true, false})
    {
        SCOPED_TRACE (targetReads ? "a readable target" : "an unreadable target");
        TemporaryHome home;
        const auto dotfiles = home.home().getChildFile ("dotfiles");
        const auto target = dotfiles.getChildFile ("tamborix.xml");
        ASSERT_TRUE (writeBytes (target, targetReads
                                             ? "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/></PROPERTIES>"
                                             : unreadableSettings));
        ASSERT_TRUE (home.settingsFolder().createDirectory().wasOk());
        std::filesystem::create_symlink ("../dotfiles/tamborix.xml", pathOf (home.settingsFile()));

        const auto settings = openSettingsFile();
        EXPECT_EQ (getUiScale (*settings), targetReads ? 2.0f : 1.0f);
        setShowStepsOnTrackPads (*settings, false);

        EXPECT_TRUE (std::filesystem::is_symlink (pathOf (home.settingsFile())));
        EXPECT_EQ (std::filesystem::read_symlink (pathOf (home.settingsFile())), "../dotfiles/tamborix.xml");
        EXPECT_EQ (namesIn (home.settingsFolder()), std::vector<std::string>{"Tamborix.settings"});

        const auto reader = openSettingsFile();
        EXPECT_FALSE (getShowStepsOnTrackPads (*reader));
        EXPECT_EQ (getUiScale (*reader), targetReads ? 2.0f : 1.0f);
        if (targetReads)
        {
            EXPECT_EQ (namesIn (dotfiles), (std::vector<std::string>{".tamborix.xml.lock", "tamborix.xml"}));
        }
        else
        {
            EXPECT_EQ (namesIn (dotfiles), (std::vector<std::string>{".tamborix.xml.lock", "tamborix.xml",
                                                                     "tamborix.xml.unreadable"}));
            EXPECT_EQ (bytesOf (dotfiles.getChildFile ("tamborix.xml.unreadable")),
                       blockOf (unreadableSettings));
        }
    }
}

// canStore must give the same answer that setValue then returns. A refused value leaves the file's
// bytes and the handle's value as they were. A stored value must read back byte for byte.
TEST (Settings, OnlyValuesThatReadBackAsTheyAreAreStored)
{
    struct Case
    {
        const char* description;
        std::string bytes;
        std::optional<bool> storable; // empty: whatever the file can carry, as long as it reads back
    };
    const std::vector<Case> cases{
        {"plain", "White Keys.xml", true},
        {"accents, CJK and an emoji", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\xA5\x81.xml", true},
        {"markup characters", "<a> & \"b\" 'c'", true},
        {"XML that JUCE would write in another form", "<a  b='1'></a>", true},
        // JUCE writes these as character references, which read back.
        {"a tab and a line end", "one\ttwo\r\nthree", true},
        {"a control character", "bell\x07.xml", true},
        {"Latin-1", "Caf\xE9.xml", false},
        {"Latin-1 at the end", "Caf\xE9", false},
        {"an encoded surrogate", "Kick\xED\xA0\x80.xml", false},
        {"beyond U+10FFFF", "Kick\xF7\xBF\xBF\xBF", false},
        {"overlong", "\xC0\xAF.xml", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryHome home;
        // The first store creates a readable file, whose bytes the refused cases compare against
        // afterwards.
        setUiScale (*openSettingsFile(), 1.5f);
        const auto before = bytesOf (home.settingsFile());
        const auto value = rawText (c.bytes);

        const auto storable = SettingsFile::canStore ("defaultMidiMap", value);
        if (c.storable.has_value())
        {
            EXPECT_EQ (storable, *c.storable);
        }

        const auto settings = openSettingsFile();
        EXPECT_EQ (settings->setValue ("defaultMidiMap", value), storable);
        settings->saveIfNeeded();

        // Either way the file stays readable as a whole.
        const auto reader = openSettingsFile();
        EXPECT_EQ (getUiScale (*reader), 1.5f);
        if (storable)
        {
            // Compared as raw bytes, so any change of encoding on the way shows up.
            EXPECT_EQ (getDefaultMidiMap (*reader).toStdString(), c.bytes);
        }
        else
        {
            EXPECT_EQ (bytesOf (home.settingsFile()), before);
            EXPECT_EQ (getDefaultMidiMap (*settings), "Chromatic.xml");
        }
    }
}

// A map saved under a non-ASCII name, loaded and made the default, is what the next processor
// loads. Setting every note to 70 tells it apart from the built-in white-keys map.
TEST (Settings, AMapWithAStorableNonAsciiNameIsTheDefaultAtTheNextStart)
{
    TemporaryHome home;
    const juce::String name = rawText ("Caf\xC3\xA9 \xF0\x9F\xA5\x81.xml");
    {
        TamborixAudioProcessor first;
        auto map = makeWhiteKeysMidiMap();
        map.notes.fill (70);
        ASSERT_TRUE (writeMidiMapFile (home.mapsFolder().getChildFile (name), map));
        first.loadMidiMap (name);
        // The loaded map's id must be accepted as a default before it is stored as one.
        ASSERT_TRUE (canBeDefaultMidiMap (first.getMidiMapId()));
        setDefaultMidiMap (*openSettingsFile(), first.getMidiMapId());
    }

    TamborixAudioProcessor next;
    EXPECT_EQ (next.getMidiMapId(), name);
    EXPECT_EQ (next.getTrackNote (0), 70);
}
