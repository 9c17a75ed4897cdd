// A program of its own that the settings tests start as other processes
// sharing one settings file, as the standalone app and a plugin in a host do.
//
//   TamborixSettingsWriter store FILE PREFIX COUNT
//       stores the keys PREFIX0 to PREFIX<COUNT-1>, each with its own save, as
//       the settings menu does; the exit code is the number of failed stores.
//   TamborixSettingsWriter hold FILE MILLISECONDS
//       holds the file's lock, writes "held" to its output once it does, and
//       lets go after that long; exit code 1 when it never got the lock.
#include "engine/io/SettingsFile.h"
#include "engine/io/SettingsFileLock.h"

#include <cstdio>

namespace
{
int store (const juce::File& file, const juce::String& prefix, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i)
    {
        SettingsFile settings (file);
        const auto key = prefix + juce::String (i);
        if (!settings.setValue (key, "value of " + key) || !settings.saveIfNeeded())
            ++failed;
    }
    return failed;
}

int hold (const juce::File& file, int milliseconds)
{
    const SettingsFileLock lock (file);
    if (!lock.isHeld())
        return 1;

    std::fputs ("held\n", stdout);
    std::fflush (stdout);
    juce::Thread::sleep (milliseconds);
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

    std::fputs ("usage: TamborixSettingsWriter store FILE PREFIX COUNT | hold FILE MILLISECONDS\n", stderr);
    return 2;
}
