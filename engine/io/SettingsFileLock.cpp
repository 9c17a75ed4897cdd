#include "engine/io/SettingsFileLock.h"

#include "engine/io/WholeFileWriter.h"

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile, int waitMs)
    // JUCE puts a lock with a plain name into /var/tmp, for every user and for
    // good; a full path is taken as the lock file itself, so it stays in the
    // user's own folder beside what it guards.
    : lock (lockFileFor (settingsFile).getFullPathName())
{
    held = lock.enter (waitMs);
}

SettingsFileLock::~SettingsFileLock()
{
    if (held)
        lock.exit();
}

juce::File SettingsFileLock::lockFileFor (const juce::File& settingsFile)
{
    // Handles that reach the file through different links share one lock.
    auto target = resolveWriteTarget (settingsFile);
    if (target == juce::File())
        target = settingsFile;

    return target.getSiblingFile ("." + target.getFileName() + ".lock");
}
