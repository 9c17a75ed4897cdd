#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <juce_core/juce_core.h>

/** A scratch file in the fuzzing home, rewritten with each input. */
juce::File writeFuzzFile (const juce::String& name, const uint8_t* data, size_t size);

/** An invariant the input broke: the fuzzer keeps the input and stops. */
[[noreturn]] inline void failFuzzCheck (const char* condition, const char* file, int line)
{
    std::fprintf (stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            failFuzzCheck (#condition, __FILE__, __LINE__);                                                  \
    } while (false)

/** Sets up what every target needs once per process: JUCE, and a home folder
    of its own, so settings, maps and themes land in a throw-away place and
    never in the real user's. Defined once for all targets. */
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

/** Each target's check of one input, as libFuzzer expects it. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
