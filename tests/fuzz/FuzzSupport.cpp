/*
 * Gives each fuzzing process a private home folder and a JUCE setup, and writes each input into
 * that folder as a scratch file. LLVMFuzzerInitialize must run before writeFuzzFile, because the
 * file's path hangs off fuzzHome; a second call returns at once.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::File fuzzHome;

void removeFuzzHome()
{
    fuzzHome.deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (fuzzHome != juce::File())
        return 0;

    // Several fuzzing jobs run side by side: each claims a folder of its own.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (int attempt = 0; attempt < 100 && fuzzHome == juce::File(); ++attempt)
    {
        const auto candidate =
            temp.getChildFile ("tamborix-fuzz-" + juce::String (::getpid()) + "-" + juce::String (attempt));
        // mkdir fails when the folder already exists, so a folder left by an earlier process with
        // the same id makes the loop try the next number; 100 failures abort.
        if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            fuzzHome = candidate;
    }
    if (fuzzHome == juce::File())
        std::abort();

    ::setenv ("HOME", fuzzHome.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", fuzzHome.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    // Registered only after fuzzHome is set, so the exit handler deletes this process's own
    // folder.
    std::atexit (removeFuzzHome);

    static juce::ScopedJuceInitialiser_GUI juce;
    return 0;
}

juce::File writeFuzzFile (const juce::String& name, const uint8_t* data, size_t size)
{
    const auto file = fuzzHome.getChildFile (name);
    if (!file.replaceWithData (data, size))
        std::abort();
    return file;
}
