#include <benchmark/benchmark.h>

#include <optional>

#include "engine/io/SettingsFile.h"
#include "engine/io/SettingsFileLock.h"

namespace
{
/** A settings file of its own in a fresh temporary folder, gone afterwards. */
struct TemporarySettingsFile
{
    TemporarySettingsFile() { folder.createDirectory(); }
    ~TemporarySettingsFile() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("tamborix-bench-", {}, false);
    const juce::File file = folder.getChildFile ("Tamborix.settings");
};

// What a store on the message thread costs, with the lock free and with the
// lock held elsewhere (as by a process stopped in the middle of a store):
// the second is the longest the window ever waits for one.
void storeASetting (benchmark::State& state)
{
    const auto lockHeldElsewhere = state.range (0) != 0;
    const TemporarySettingsFile settingsFile;
    // Another descriptor on the lock file: to an flock, as good as another process.
    std::optional<SettingsFileLock> elsewhere;
    if (lockHeldElsewhere)
        elsewhere.emplace (settingsFile.file);

    SettingsFile settings (settingsFile.file);
    int value = 0;
    for (auto _ : state)
    {
        settings.setValue ("uiScale", 1.0 + (++value % 100) / 100.0);
        benchmark::DoNotOptimize (settings.saveIfNeeded());
    }
}
} // namespace

BENCHMARK (storeASetting)->ArgName ("lockHeldElsewhere")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
