#include "engine/io/SettingsFileLock.h"

#include "engine/io/WholeFileWriter.h"

namespace
{
/** The hidden lock file beside the file a write replaces; handles that reach
    the settings file through different links share one lock. */
juce::File lockFileFor (const juce::File& settingsFile)
{
    auto target = resolveWriteTarget (settingsFile);
    if (target == juce::File())
        target = settingsFile;

    return target.getSiblingFile ("." + target.getFileName() + ".lock");
}

/** JUCE's lock makes its file (and folder) itself, but when two processes make
    the folder at the same moment one of them fails, goes on without a file and
    then believes it holds a lock it never took. So the folder and the file are
    made first, each step content with what the other process made. */
juce::File preparedLockFile (const juce::File& settingsFile)
{
    const auto lockFile = lockFileFor (settingsFile);
    const auto folder = lockFile.getParentDirectory();
    if (!folder.isDirectory())
        folder.createDirectory();
    if (folder.isDirectory() && !lockFile.existsAsFile())
        lockFile.create();
    return lockFile;
}
} // namespace

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile)
    // JUCE puts a lock with a plain name into /var/tmp, for every user and for
    // good; a full path is taken as the lock file itself, so it stays in the
    // user's own folder beside what it guards.
    : lockFile (preparedLockFile (settingsFile)), lock (lockFile.getFullPathName())
{
    // Without its file, JUCE's lock would report itself held without holding it.
    held = lockFile.existsAsFile() && lock.enter (waitMs);
}

SettingsFileLock::~SettingsFileLock()
{
    if (held)
        lock.exit();
}
