#pragma once

#include <juce_core/juce_core.h>

/** Held while one store reads, merges and writes the settings file. Several
    processes share the file (the standalone app and a plugin in a host, or two
    hosts); without it, two stores at the same moment would each read the file
    before the other's write, and the later rename would lose the earlier
    change.

    An flock on a hidden lock file beside the file that a write replaces
    (".<name>.lock"), opened for writing where it can be and for reading where
    it cannot (a lock file another user left, or a folder in its place): an
    flock holds on either. Where nothing of that name can be opened at all,
    the lock is taken on the folder that holds it instead. Only where that
    cannot be opened either is there no lock to be had, and a store goes ahead
    without one (see canStore). Message thread only. */
class SettingsFileLock
{
public:
    /** What a store on the message thread waits at most: it must not freeze
        the window. A store that cannot take the lock in time keeps its change
        and tries again. */
    static constexpr int briefWaitMs = 5;

    /** What the last store before the program ends waits at most. */
    static constexpr int lastWaitMs = 2000;

    /** Waits up to waitMs for the lock on this settings file. */
    explicit SettingsFileLock (const juce::File& settingsFile, int waitMs = briefWaitMs);

    /** Lets go of the lock, when held. */
    ~SettingsFileLock();

    /** Whether this process holds the lock. */
    bool isHeld() const noexcept { return state == State::held; }

    /** Whether another process holds the lock, so that a store must wait. */
    bool isHeldElsewhere() const noexcept { return state == State::heldElsewhere; }

    /** Whether a store may go ahead: the lock is held, or none can be had at all. */
    bool canStore() const noexcept { return state != State::heldElsewhere; }

private:
    enum class State
    {
        held,
        heldElsewhere,
        unavailable
    };

    static State take (int descriptor, int waitMs);

    const int descriptor;
    const State state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFileLock)
};
