#include "engine/io/SettingsFileLock.h"

#include "engine/io/WholeFileWriter.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

int openPath (const juce::File& path, int flags)
{
    int descriptor = -1;
    do
        descriptor = ::open (path.getFullPathName().toRawUTF8(), flags | O_CLOEXEC, 0644);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

/** A descriptor that an flock can be taken on, -1 when there is none. Every
    process storing into the file must end up on the same one, so each step
    only goes on to the next where the path cannot be opened at all. */
int openLockDescriptor (const juce::File& settingsFile)
{
    const auto lockFile = lockFileFor (settingsFile);
    const auto folder = lockFile.getParentDirectory();
    if (!folder.isDirectory())
        folder.createDirectory();

    // Opened for writing, the file is made when missing; a lock file that
    // belongs to someone else, or a folder in its place, opens for reading.
    for (const auto flags : {O_RDWR | O_CREAT, O_RDONLY})
        if (const auto descriptor = openPath (lockFile, flags); descriptor >= 0)
            return descriptor;

    return openPath (folder, O_RDONLY | O_DIRECTORY);
}

} // namespace

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile, int waitMs)
    : descriptor (openLockDescriptor (settingsFile)), state (take (descriptor, waitMs))
{
}

SettingsFileLock::~SettingsFileLock()
{
    // Closing the descriptor lets go of the lock.
    if (descriptor >= 0)
        ::close (descriptor);
}

/** Tries for the lock until it is taken or the wait is over. A file system
    that has no locks to give counts as having none to be had. */
SettingsFileLock::State SettingsFileLock::take (int descriptor, int waitMs)
{
    if (descriptor < 0)
        return State::unavailable;

    const auto giveUpAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitMs);
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return State::held;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return State::unavailable;
        if (juce::Time::getMillisecondCounter() >= giveUpAt)
            return State::heldElsewhere;
        juce::Thread::sleep (1);
    }
}
