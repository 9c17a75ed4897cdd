#pragma once

#include <juce_core/juce_core.h>

/** Held while one store reads, merges and writes the settings file. Several
    processes share the file (the standalone app and a plugin in a host, or two
    hosts); without it, two stores at the same moment would each read the file
    before the other's write, and the later rename would lose the earlier
    change.

    JUCE's inter-process lock, as JUCE's own settings files use, on a hidden
    lock file beside the file that a write replaces (".<name>.lock"). The wait
    for it is bounded: a store that cannot get it in time fails, as a failed
    write does. Message thread only. */
class SettingsFileLock
{
public:
    /** Far longer than any store takes, short enough for the window to wait on. */
    static constexpr int waitMs = 2000;

    /** Waits up to waitMs for the lock on this settings file. */
    explicit SettingsFileLock (const juce::File& settingsFile);

    /** Lets go of the lock, when held. */
    ~SettingsFileLock();

    bool isHeld() const noexcept { return held; }

private:
    const juce::File lockFile;
    juce::InterProcessLock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFileLock)
};
