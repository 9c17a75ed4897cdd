#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

/** Where the bytes of a file being written go. The program writes them
    straight into a temporary file; tests put in one that fails part-way. */
class WholeFileOutput
{
public:
    virtual ~WholeFileOutput() = default;

    /** Writes every byte, or answers false. */
    virtual bool write (const void* data, size_t numBytes) = 0;

    /** Hands everything written so far to the disk; false when that failed. */
    virtual bool flush() = 0;
};

/** Opens the output for a new temporary file; nullptr when it cannot be made. */
using WholeFileOutputOpener =
    std::function<std::unique_ptr<WholeFileOutput> (const juce::File& temporaryFile)>;

/** Makes a rename inside the folder last through a power cut; false when that failed. */
using FolderSync = std::function<bool (const juce::File& folder)>;

/** Writes into the file unbuffered, so that every short or failed write shows
    at once, and flushes to the disk; nullptr when the file cannot be opened. */
std::unique_ptr<WholeFileOutput> openFileOutput (const juce::File& file);

/** Hands the folder's entries to the disk (fsync on the folder); true as well
    for a folder that may be written in but not read, which cannot be synced. */
bool syncFolderToDisk (const juce::File& folder);

/** The file a write to this path replaces: the end of its chain of symbolic
    links (so that the links stay links), or the path itself; File() for a
    chain that never ends or leads through a folder that is missing. Each link
    is followed as the system follows it: its text from the real folder that
    holds the link, whatever links led there. */
juce::File resolveWriteTarget (const juce::File& file);

/** Replaces the file with the bytes, whole or not at all. The bytes go to a
    temporary file beside the target, each write and the flush checked, and
    only a complete file is renamed over the target, with the permissions of
    the file it replaces. After the rename the folder is synced, so that a
    power cut cannot bring the old file back; false when that failed. On any
    failure before the rename the target stays as it was, no temporary file is
    left behind, and the answer is false. An empty folder in the target's
    place gives way; anything else that is not a file makes the write fail.
    Temporary files that a process killed during a write left in the folder
    are removed once they are an hour old. Message thread only. */
bool replaceFileWhole (const juce::File& file, const void* data, size_t numBytes,
                       const WholeFileOutputOpener& openOutput = openFileOutput,
                       const FolderSync& syncFolder = syncFolderToDisk);

bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes);

/** As above, where there is no file to replace any more (it was just moved
    aside): the new file takes the permissions of the one given. */
bool replaceFileWhole (const juce::File& file, const juce::MemoryBlock& bytes,
                       const juce::File& permissionsOf);

/** Renames a file to a name in the same folder in one step; false, and the
    file where it was, when that fails or the new name is empty. Never by a
    copy, which a full disk could cut short after the original is gone. */
bool renameInOneStep (const juce::File& from, const juce::File& to);
