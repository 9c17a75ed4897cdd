/*
 * Tests replaceFileWhole, which puts the new bytes in a temporary file in the target's folder and
 * renames it into place, so a failure at any point leaves the old file, or no file, and no
 * temporary. An injected WholeFileOutputOpener wraps the real output to fail at a chosen step, and
 * an injected FolderSync records when the folder is synced and what the file holds by then.
 * Further tests cover symbolic links and loops, folders in the way, a process file-size limit,
 * kept permissions, and the removal of stale temporary files. Each test works in a fresh folder
 * under a TemporaryHome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <sys/stat.h>

#include "engine/io/MidiMap.h"
#include "engine/io/SettingsFile.h"
#include "engine/io/WholeFileWriter.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/TemporaryHome.h"

using namespace fileSystemTesting;

namespace
{
// Distinctive old contents, so a check can tell whether a failed write left them untouched.
const std::string oldText = "the old contents, which a failed write must leave as they are\n";

/** Bytes long enough to need more than one write under a small file-size limit. */
juce::MemoryBlock newBytes (size_t size = 4096)
{
    // Fills the block with a repeating a to z pattern; byte 27, for example, is 'b', so a partial
    // or shifted copy never compares equal.
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<char> ('a' + i % 26);
    return block;
}

// The point at which FailingOutput or failingAt makes the write fail; in each case the old file
// must remain and no temporary may be left.
enum class Failure
{
    noOutput,
    outputMadeTheFileButWasRefused,
    firstWriteFails,
    shortWrite,
    flushFails,
};

/** The real output into the temporary file, failing at one chosen point, so
    that whatever reached the disk before the failure is really there. */
class FailingOutput final : public WholeFileOutput
{
public:
    FailingOutput (std::unique_ptr<WholeFileOutput> realOutput, Failure failureToUse)
        : real (std::move (realOutput)), failure (failureToUse)
    {
    }

    // firstWriteFails returns before anything reaches the file; shortWrite really writes half the
    // bytes and then reports failure, so a partial temporary file exists on disk for the writer to
    // remove.
    bool write (const void* data, size_t numBytes) override
    {
        if (failure == Failure::firstWriteFails)
            return false;
        if (failure == Failure::shortWrite)
        {
            real->write (data, numBytes / 2);
            return false;
        }
        return real->write (data, numBytes);
    }

    bool flush() override
    {
        // The real flush runs even when failure is requested, so the data reaches the disk and
        // only the result is false.
        const auto flushed = real->flush();
        return flushed && failure != Failure::flushFails;
    }

private:
    std::unique_ptr<WholeFileOutput> real;
    Failure failure;
};

// noOutput refuses before any file exists; outputMadeTheFileButWasRefused opens the real output
// first, so the temporary file is created and then dropped, leaving the writer a file it was given
// no output for.
WholeFileOutputOpener failingAt (Failure failure)
{
    return [failure] (const juce::File& temporaryFile) -> std::unique_ptr<WholeFileOutput>
    {
        if (failure == Failure::noOutput)
            return nullptr;
        auto real = openFileOutput (temporaryFile);
        if (real == nullptr || failure == Failure::outputMadeTheFileButWasRefused)
            return nullptr;
        return std::make_unique<FailingOutput> (std::move (real), failure);
    };
}

class WholeFileWriter : public ::testing::Test
{
protected:
    // Every test writes under a files folder in the temporary home, and namesIn checks its
    // listing.
    juce::File folder() const { return home.home().getChildFile ("files"); }

    // ASSERT inside SetUp stops the test if the folder cannot be made.
    void SetUp() override { ASSERT_TRUE (folder().createDirectory().wasOk()); }

    TemporaryHome home;
};
} // namespace

TEST_F (WholeFileWriter, ReplacesOrCreatesTheFileWithExactlyTheBytesAndNothingBeside)
{
    const auto file = folder().getChildFile ("Map.xml");
    const auto bytes = newBytes (100);

    ASSERT_TRUE (replaceFileWhole (file, bytes));
    EXPECT_EQ (bytesOf (file), bytes);

    // Shorter than what was there: nothing of the old file may remain at its end.
    ASSERT_TRUE (replaceFileWhole (file, blockOf ("short")));
    EXPECT_EQ (bytesOf (file), blockOf ("short"));

    // An empty block still makes a zero-length file rather than no file.
    ASSERT_TRUE (replaceFileWhole (file, juce::MemoryBlock()));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    // Only the target remains, so a successful write leaves no temporary file behind.
    EXPECT_EQ (namesIn (folder()), std::vector<std::string>{"Map.xml"});

    // A name as long as the system allows (255 bytes) still leaves room for the
    // temporary file's.
    const auto longName = std::string (251, 'm') + ".xml";
    ASSERT_TRUE (replaceFileWhole (folder().getChildFile (longName), bytes));
    EXPECT_EQ (bytesOf (folder().getChildFile (longName)), bytes);
    EXPECT_EQ (namesIn (folder()), (std::vector<std::string>{"Map.xml", longName}));
}

TEST_F (WholeFileWriter, AWriteThatFailsAnywhereLeavesTheOldFileAndNoOtherFile)
{
    const std::pair<const char*, Failure> failures[]{
        {"no output", Failure::noOutput},
        {"the file made, the output refused", Failure::outputMadeTheFileButWasRefused},
        {"the first write fails", Failure::firstWriteFails},
        {"a short write", Failure::shortWrite},
        {"the flush fails", Failure::flushFails},
    };

    for (const auto& [description, failure] : failures)
    {
        // Each failure is tried over an existing file and where none existed, since in the second
        // case the writer must not create the target either.
        for (const auto hadOldFile : {true, false})
        {
            SCOPED_TRACE (juce::String (description) +
                          (hadOldFile ? ", over an old file" : ", no file before"));
            const auto file = folder().getChildFile ("Settings.xml");
            // Removed first so that each pass starts from the state its case names.
            file.deleteFile();
            if (hadOldFile)
            {
                ASSERT_TRUE (file.replaceWithData (oldText.data(), oldText.size()));
            }

            const auto bytes = newBytes();
            EXPECT_FALSE (replaceFileWhole (file, bytes.getData(), bytes.getSize(), failingAt (failure)));

            if (hadOldFile)
            {
                EXPECT_EQ (bytesOf (file), blockOf (oldText));
                EXPECT_EQ (namesIn (folder()), std::vector<std::string>{"Settings.xml"});
            }
            else
            {
                // No file beforehand means none afterwards, and the empty listing shows no
                // temporary left.
                EXPECT_FALSE (file.exists());
                EXPECT_EQ (namesIn (folder()), std::vector<std::string>{});
            }
        }
    }
}

TEST_F (WholeFileWriter, AFileSizeLimitCuttingTheWriteShortLeavesTheOldFile)
{
    // The real file output, as on a disk that fills up part-way.
    const auto file = folder().getChildFile ("Settings.xml");
    ASSERT_TRUE (file.replaceWithData (oldText.data(), oldText.size()));
    const auto bytes = newBytes();

    bool replaced = true, created = true, createdSmall = false;
    {
        // Nothing is reported inside: a log file past the limit could not take it.
        const ScopedFileSizeLimit limit (200);
        // newBytes () defaults to 4096 bytes, past the limit of 200, while the 150 bytes below
        // stay within it.
        replaced = replaceFileWhole (file, bytes);
        created = replaceFileWhole (folder().getChildFile ("New.xml"), bytes);
        createdSmall = replaceFileWhole (folder().getChildFile ("Small.xml"), newBytes (150));
    }
    EXPECT_FALSE (replaced);
    EXPECT_FALSE (created);
    EXPECT_TRUE (createdSmall) << "within the limit a write still succeeds";

    EXPECT_EQ (bytesOf (file), blockOf (oldText));
    // New.xml never appears, so the refused creation also removed its temporary.
    EXPECT_EQ (namesIn (folder()), (std::vector<std::string>{"Settings.xml", "Small.xml"}));

    // Once the limit is lifted, the same write succeeds over the untouched old file.
    ASSERT_TRUE (replaceFileWhole (file, bytes));
    EXPECT_EQ (bytesOf (file), bytes);
}

TEST_F (WholeFileWriter, WritingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink)
{
    const auto elsewhere = home.home().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto target = elsewhere.getChildFile ("Real.settings");

    struct Case
    {
        const char* description;
        std::vector<std::pair<std::string, std::string>> links; // link name in folder(), text it holds
        bool targetExists;
        // Written as a path through a linked folder, deeper than folder() is,
        // so that its ".." as text leads elsewhere than the system's.
        bool throughLinkedFolder = false;
    };
    const Case cases[]{
        {"a relative link", {{"Link.settings", "../elsewhere/Real.settings"}}, true},
        {"an absolute link", {{"Link.settings", pathOf (target).string()}}, true},
        {"a chain of two links",
         {{"Link.settings", "Middle.settings"}, {"Middle.settings", "../elsewhere/Real.settings"}},
         true},
        {"a link whose target is missing", {{"Link.settings", "../elsewhere/Real.settings"}}, false},
        {"a relative link in a linked folder", {{"Link.settings", "../elsewhere/Real.settings"}}, true, true},
        {"a chain of links in a linked folder",
         {{"Link.settings", "Middle.settings"}, {"Middle.settings", "../elsewhere/Real.settings"}},
         true,
         true},
    };

    const auto deeper = home.home().getChildFile ("a/b");
    ASSERT_TRUE (deeper.createDirectory().wasOk());
    const auto linkedFolder = deeper.getChildFile ("files");
    // The link points two levels up, so through it a/b/files is the real files folder even though
    // its path text lies under a/b.
    std::filesystem::create_symlink ("../../files", pathOf (linkedFolder));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        target.deleteFile();
        if (c.targetExists)
        {
            ASSERT_TRUE (target.replaceWithData (oldText.data(), oldText.size()));
        }
        for (const auto& [name, text] : c.links)
        {
            // Any link left from an earlier case is removed before the new one is made.
            folder().getChildFile (name).deleteFile();
            std::filesystem::create_symlink (text, pathOf (folder().getChildFile (name)));
        }

        const auto bytes = newBytes (300);
        const auto written = (c.throughLinkedFolder ? linkedFolder : folder()).getChildFile ("Link.settings");
        ASSERT_TRUE (replaceFileWhole (written, bytes));
        // resolveWriteTarget must follow each link to the real file, even when that file does not
        // exist yet.
        EXPECT_EQ (resolveWriteTarget (written), target);

        EXPECT_EQ (bytesOf (target), bytes);
        for (const auto& [name, text] : c.links)
        {
            const auto link = pathOf (folder().getChildFile (name));
            // The links stay links with their text unchanged, so the write replaced the target and
            // not the link.
            EXPECT_TRUE (std::filesystem::is_symlink (link)) << name;
            EXPECT_EQ (std::filesystem::read_symlink (link).string(), text);
        }
        // Only the target is in elsewhere, so no temporary was left beside it either.
        EXPECT_EQ (namesIn (elsewhere), std::vector<std::string>{"Real.settings"});
        EXPECT_EQ (namesIn (deeper), std::vector<std::string>{"files"});
        for (const auto& [name, text] : c.links)
            folder().getChildFile (name).deleteFile();
    }
}

TEST_F (WholeFileWriter, TheFolderIsSyncedOnceTheNewFileIsInPlace)
{
    const auto file = folder().getChildFile ("Synced.xml");
    ASSERT_TRUE (writeBytes (file, oldText));

    for (const auto syncWorks : {true, false})
    {
        SCOPED_TRACE (syncWorks ? "the sync works" : "the sync fails");
        // A different size on each pass, so the contents seen at sync time show which write they
        // came from.
        const auto bytes = newBytes (syncWorks ? 100 : 200);
        std::vector<juce::File> synced;
        juce::MemoryBlock inPlaceWhenSynced;
        // Records each folder synced and what the file holds at that moment, then returns the
        // chosen result.
        const FolderSync noting = [&] (const juce::File& syncedFolder)
        {
            synced.push_back (syncedFolder);
            inPlaceWhenSynced = bytesOf (file);
            return syncWorks;
        };

        // The sync's result becomes the write's result, even though the new bytes are already in
        // place either way.
        EXPECT_EQ (replaceFileWhole (file, bytes.getData(), bytes.getSize(), openFileOutput, noting),
                   syncWorks);
        EXPECT_EQ (synced, std::vector<juce::File>{folder()});
        // The file already holds the new bytes when the sync runs, so the sync comes after the
        // rename.
        EXPECT_EQ (inPlaceWhenSynced, bytes);
        EXPECT_EQ (namesIn (folder()), std::vector<std::string>{"Synced.xml"});
    }

    // A write that never got as far as the rename has nothing to sync.
    std::vector<juce::File> synced;
    const FolderSync noting = [&] (const juce::File& syncedFolder)
    {
        synced.push_back (syncedFolder);
        return true;
    };
    // A failed flush stops before the rename, so the sync is never called.
    EXPECT_FALSE (replaceFileWhole (file, "x", 1, failingAt (Failure::flushFails), noting));
    EXPECT_TRUE (synced.empty());

    // The real sync works on an existing folder and fails on a missing one.
    EXPECT_TRUE (syncFolderToDisk (folder()));
    EXPECT_FALSE (syncFolderToDisk (folder().getChildFile ("missing")));
}

TEST_F (WholeFileWriter, ALinkThatLeadsInACircleIsNotWritten)
{
    const auto a = folder().getChildFile ("A.xml");
    const auto b = folder().getChildFile ("B.xml");
    // Two links that point at each other, so following them never reaches a file.
    std::filesystem::create_symlink ("B.xml", pathOf (a));
    std::filesystem::create_symlink ("A.xml", pathOf (b));

    EXPECT_FALSE (replaceFileWhole (a, newBytes (10)));
    EXPECT_TRUE (std::filesystem::is_symlink (pathOf (a)));
    EXPECT_TRUE (std::filesystem::is_symlink (pathOf (b)));
    // Neither link is replaced and no temporary remains.
    EXPECT_EQ (namesIn (folder()), (std::vector<std::string>{"A.xml", "B.xml"}));
}

TEST_F (WholeFileWriter, AnEmptyFolderGivesWayAnythingElseThatIsNoFileStays)
{
    const auto emptyFolder = folder().getChildFile ("Empty.xml");
    ASSERT_TRUE (emptyFolder.createDirectory().wasOk());
    // An empty directory at the target path gives way to the file.
    ASSERT_TRUE (replaceFileWhole (emptyFolder, blockOf ("theme")));
    EXPECT_EQ (bytesOf (emptyFolder), blockOf ("theme"));

    const auto fullFolder = folder().getChildFile ("Full.xml");
    ASSERT_TRUE (fullFolder.createDirectory().wasOk());
    ASSERT_TRUE (fullFolder.getChildFile ("keep.txt").replaceWithText ("kept"));
    // A directory with contents is not removed, and its contents survive.
    EXPECT_FALSE (replaceFileWhole (fullFolder, blockOf ("theme")));
    EXPECT_TRUE (fullFolder.isDirectory());
    EXPECT_EQ (fullFolder.getChildFile ("keep.txt").loadFileAsString(), "kept");

    // A missing parent folder and a default File both fail without creating anything.
    EXPECT_FALSE (replaceFileWhole (folder().getChildFile ("missing/Inner.xml"), blockOf ("theme")));
    EXPECT_FALSE (replaceFileWhole (juce::File(), blockOf ("theme")));

    EXPECT_EQ (namesIn (folder()), (std::vector<std::string>{"Empty.xml", "Full.xml"}));
}

TEST_F (WholeFileWriter, RenamingInOneStepNeverTakesAnEmptyName)
{
    const auto file = folder().getChildFile ("Broken.settings");
    ASSERT_TRUE (file.replaceWithData (oldText.data(), oldText.size()));

    // Renaming to a default-constructed File fails and leaves the source where it is.
    EXPECT_FALSE (renameInOneStep (file, juce::File()));
    ASSERT_TRUE (renameInOneStep (file, folder().getChildFile ("Broken.settings.unreadable")));

    EXPECT_EQ (namesIn (folder()), std::vector<std::string>{"Broken.settings.unreadable"});
    EXPECT_EQ (bytesOf (folder().getChildFile ("Broken.settings.unreadable")), blockOf (oldText));
}

//==============================================================================
namespace
{
/** The real output, noting the temporary file's permissions at its first write. */
class PermissionsAtFirstWrite final : public WholeFileOutput
{
public:
    PermissionsAtFirstWrite (const juce::File& temporaryFile, mode_t& noted)
        : real (openFileOutput (temporaryFile)), file (temporaryFile), permissions (noted)
    {
    }

    // False when the real output could not be opened; the opener then returns nullptr.
    bool opened() const { return real != nullptr; }

    bool write (const void* data, size_t numBytes) override
    {
        // Reads the temporary file's mode as each write begins, so on the first call it shows the
        // mode before any bytes arrive.
        permissions = permissionsOf (file);
        return real->write (data, numBytes);
    }

    bool flush() override { return real->flush(); }

private:
    std::unique_ptr<WholeFileOutput> real;
    juce::File file;
    // A reference to the test's variable, so the noted mode can be read after the write has
    // finished.
    mode_t& permissions;
};
} // namespace

TEST_F (WholeFileWriter, ARewrittenFileKeepsItsPermissionsFromItsFirstByte)
{
    // Old contents every writer replaces, the settings file's included.
    const std::string oldSettings = "<PROPERTIES><VALUE name=\"uiScale\" val=\"2\"/></PROPERTIES>";
    mode_t atFirstWrite = 0;
    const auto notingOpener = [&] (const juce::File& temporary) -> std::unique_ptr<WholeFileOutput>
    {
        auto output = std::make_unique<PermissionsAtFirstWrite> (temporary, atFirstWrite);
        return output->opened() ? std::move (output) : nullptr;
    };

    struct Writer
    {
        const char* description;
        std::function<bool (const juce::File&)> write;
    };
    const Writer writers[]{
        {"bytes", [&] (const juce::File& f) { return replaceFileWhole (f, "new", 3, notingOpener); }},
        {"a MIDI map", [] (const juce::File& f) { return writeMidiMapFile (f, makeChromaticMidiMap()); }},
        {"a setting",
         [] (const juce::File& f)
         {
             SettingsFile settings (f);
             return settings.setValue ("uiScale", 1.5) && settings.saveIfNeeded();
         }},
    };

    for (const auto& writer : writers)
    {
        // Modes including read-only 0400, each set on the old file before it is replaced.
        for (const mode_t permissions : {0600, 0640, 0644, 0664, 0400})
        {
            std::ostringstream trace;
            trace << writer.description << ", mode " << std::oct << permissions;
            SCOPED_TRACE (trace.str());
            const auto file = folder().getChildFile ("Kept.xml");
            file.deleteFile();
            ASSERT_TRUE (writeBytes (file, oldSettings));
            // chmod sets the exact mode, which the umask does not alter.
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), permissions), 0);
            atFirstWrite = 0;

            ASSERT_TRUE (writer.write (file));

            EXPECT_NE (bytesOf (file), blockOf (oldSettings));
            // The replaced file ends with the old file's mode, whichever writer replaced it.
            EXPECT_EQ (permissionsOf (file), permissions);
            if (writer.description == std::string ("bytes"))
            {
                // Only the plain bytes writer goes through the noting opener, so only it reports
                // the mode at the first write.
                EXPECT_EQ (atFirstWrite, permissions) << "the bytes were readable as the default allows";
            }
        }
    }

    // A new file is made as every other file is.
    const auto mask = ::umask (022);
    ::umask (mask);
    const auto fresh = folder().getChildFile ("Fresh.xml");
    ASSERT_TRUE (replaceFileWhole (fresh, blockOf ("new")));
    // A new file gets 0666 less the mask; a mask of 022, for example, gives 0644.
    EXPECT_EQ (permissionsOf (fresh), 0666 & ~mask);
}

TEST_F (WholeFileWriter, TemporaryFilesAWriteLeftBehindGoOnceNoWriteCanStillUseThem)
{
    const auto now = juce::Time::getCurrentTime();
    const auto old = now - juce::RelativeTime::hours (2);
    const auto recent = now - juce::RelativeTime::minutes (5);
    // Writes a file and backdates its modification time, the age the cleanup goes by.
    const auto place = [&] (const juce::File& file, juce::Time modified)
    {
        ASSERT_TRUE (writeBytes (file, "left behind"));
        ASSERT_TRUE (file.setLastModificationTime (modified));
    };

    const auto sub = folder().getChildFile ("sub");
    // Names of the form the cleanup removes: the prefix, lower-case hex of one to sixteen digits,
    // and .tmp, each two hours old.
    const std::vector<std::string> stale{".tamborix-0123456789abcdef.tmp", ".tamborix-1f.tmp"};
    for (const auto& name : stale)
        place (folder().getChildFile (name), old);

    // Not ours, not stale or not a plain file: kept.
    const std::vector<std::string> kept{".tamborix-abc.tmp",
                                        ".tamborix-ABC.tmp",
                                        ".tamborix-notes.tmp",
                                        ".tamborix-.tmp",
                                        ".tamborix-0123456789abcdef0.tmp",
                                        "tamborix-abc.tmp",
                                        ".tamborix-abc.tmp.bak",
                                        "Other.xml",
                                        ".tamborix-beef.tmp",
                                        ".tamborix-dead.tmp",
                                        "sub"};
    // The one matching name that is only five minutes old is kept, since a write may still be
    // using it.
    place (folder().getChildFile (".tamborix-abc.tmp"), recent);
    for (const auto& name :
         {".tamborix-ABC.tmp", ".tamborix-notes.tmp", ".tamborix-.tmp", ".tamborix-0123456789abcdef0.tmp",
          "tamborix-abc.tmp", ".tamborix-abc.tmp.bak", "Other.xml"})
        place (folder().getChildFile (name), old);
    // A directory and a symbolic link with matching names are kept; the link's target outside the
    // folder must survive too.
    ASSERT_TRUE (folder().getChildFile (".tamborix-beef.tmp").createDirectory().wasOk());
    const auto linkedTo = home.home().getChildFile ("old target");
    place (linkedTo, old);
    std::filesystem::create_symlink (pathOf (linkedTo),
                                     pathOf (folder().getChildFile (".tamborix-dead.tmp")));
    // A stale name inside a subfolder, to show that only the folder written into is cleaned.
    place (sub.getChildFile (".tamborix-1f.tmp"), old);

    // The cleanup runs as part of an ordinary successful write.
    ASSERT_TRUE (replaceFileWhole (folder().getChildFile ("Map.xml"), blockOf ("new")));

    auto expected = kept;
    expected.push_back ("Map.xml");
    // Sorted, as the other listings compared in these tests are.
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (namesIn (folder()), expected);
    EXPECT_EQ (namesIn (sub), std::vector<std::string>{".tamborix-1f.tmp"}) << "only the folder written into";
    EXPECT_TRUE (linkedTo.existsAsFile());
}
