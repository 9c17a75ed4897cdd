// A program of its own that the settings tests start as other processes
// sharing one settings file, as the standalone app and a plugin in a host do.
//
//   TamborixSettingsWriter store FILE PREFIX COUNT
//       stores the keys PREFIX0 to PREFIX<COUNT-1>, each with its own save, as
//       the settings menu does, trying again while another process holds the
//       lock; the exit code is the number of failed stores.
//   TamborixSettingsWriter hold FILE MILLISECONDS
//       holds the file's lock, writes "held" to its output once it does, and
//       lets go after that long; exit code 1 when it never got the lock.
//   TamborixSettingsWriter store-then-end FILE KEY VALUE
//       stores the key through a handle that is then closed, and ends the
//       program at once, as the standalone app does when it quits; writes
//       "waiting" to its output when the store had to wait for the lock.
#include "engine/io/SettingsFile.h"
#include "engine/io/SettingsFileLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
void say (const char* text)
{
    std::fputs (text, stdout);
    std::fflush (stdout);
}

int store (const juce::File& file, const juce::String& prefix, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i)
    {
        SettingsFile settings (file);
        const auto key = prefix + juce::String (i);
        auto saved = settings.setValue (key, "value of " + key) && settings.saveIfNeeded();
        while (!saved && settings.isWaitingForLock())
        {
            juce::Thread::sleep (1);
            saved = settings.saveIfNeeded();
        }
        if (!saved)
            ++failed;
    }
    return failed;
}

int hold (const juce::File& file, int milliseconds)
{
    const SettingsFileLock lock (file, SettingsFileLock::lastWaitMs);
    if (!lock.isHeld())
        return 1;

    say ("held\n");
    juce::Thread::sleep (milliseconds);
    return 0;
}

int storeThenEnd (const juce::File& file, const juce::String& key, const juce::String& value)
{
    // What JUCE sets up and tears down around the standalone app.
    const juce::ScopedJuceInitialiser_GUI juce;
    SettingsFile settings (file);
    if (!settings.setValue (key, value))
        return 1;
    if (!settings.saveIfNeeded() && settings.isWaitingForLock())
        say ("waiting\n");
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() == 4 && args[0] == "store")
        return store (juce::File (args[1]), args[2], args[3].getIntValue());
    if (args.size() == 3 && args[0] == "hold")
        return hold (juce::File (args[1]), args[2].getIntValue());
    if (args.size() == 4 && args[0] == "store-then-end")
        return storeThenEnd (juce::File (args[1]), args[2], args[3]);

    std::fputs ("usage: TamborixSettingsWriter store FILE PREFIX COUNT | hold FILE MILLISECONDS | "
                "store-then-end FILE KEY VALUE\n",
                stderr);
    return 2;
}
