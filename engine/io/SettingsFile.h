#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>

/** A handle on the application settings file: JUCE's properties format in XML
    (a "PROPERTIES" root with one "VALUE" element per key).

    Several handles are open at once (the editor's for its whole life, fresh
    ones for single settings, one per plugin instance), so a handle never
    trusts its own copy when it writes: before a change it takes in what the
    file holds now, and before a save it merges what other handles saved since
    with its own changes. What a user chose last, in any window, is what the
    file holds.

    The file is edited by hand and shared, so it only reaches JUCE's XML parser
    once it has been checked to be safe for it. A file that cannot be read
    reads as empty, and is moved aside (renamed "<name>.unreadable", numbered
    when that is taken) when a setting is stored, so that it can be mended;
    it is never written over. Writes replace the file whole or not at all,
    and through a symbolic link they replace its target.

    A store never waits long for another process that is storing (or stopped
    in the middle of a store): the change is kept and written as soon as the
    lock is free, by this handle, or once the handle is gone by one that
    outlives it, and at the latest as the program ends. Message thread only. */
class SettingsFile
{
public:
    explicit SettingsFile (const juce::File& fileToUse);

    /** Saves a change that is not on disk yet; one that waits for another
        process's lock is handed on and written as soon as it can be. */
    ~SettingsFile();

    const juce::File& getFile() const noexcept { return file; }

    // Values as JUCE's PropertySet converts them; the default when a key is absent.
    juce::String getValue (juce::StringRef key, const juce::String& defaultValue = {}) const;
    bool getBoolValue (juce::StringRef key, bool defaultValue) const;
    double getDoubleValue (juce::StringRef key, double defaultValue) const;

    /** Takes in what the file holds now, then sets the key. It needs saving only
        when the file does not already hold that value. A value that could not
        be read back as it is (see canStore) is refused: false, nothing changes. */
    bool setValue (juce::StringRef key, const juce::var& value);

    /** Whether the key and value, once saved, read back exactly as they are,
        byte for byte. Text that is not valid UTF-8, or holds characters the
        file cannot carry, would come back as something else or make the
        whole file unreadable. */
    static bool canStore (const juce::String& key, const juce::String& value);

    /** Whether this handle holds a change the file did not hold when last read. */
    bool needsToBeSaved() const;

    /** Writes the keys when something changed, merged with what the file holds
        by then, under a lock that other processes storing into the same file
        take as well; false when the write failed or another process holds the
        lock (the change is then kept, and in the second case written as soon
        as the lock is free). */
    bool saveIfNeeded();

    /** Whether a change waits for another process to let go of the lock. */
    bool isWaitingForLock() const noexcept { return waitingForLock; }

private:
    bool save (int lockWaitMs, bool evenWithoutLock);
    void retryLater();
    void retry();
    void handOn();
    void takeInFileContents();
    bool writeFile() const;

    juce::File file;
    // PropertySet only hands out its values through a non-const accessor.
    mutable juce::PropertySet values{false};
    // What the file held when this handle last read or wrote it.
    juce::StringPairArray lastSynced{false};
    // Whether the file was there but could not be read when last looked at.
    bool fileIsUnreadable = false;
    bool waitingForLock = false;
    // Held by the stores kept after their handles closed: the last to write.
    bool handedOn = false;
    // Made only once a store has to wait: a handle that only reads starts no timer.
    std::unique_ptr<juce::TimedCallback> retryTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
