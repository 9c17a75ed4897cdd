/*
 * Checks that processBlock makes no heap allocation once the processor has warmed up. The test
 * first proves the allocation counter actually sees allocations. It then prepares a processor with
 * a scripted play head, two busy patterns, swing, randomness and preview during playback turned
 * on. It runs 1000 blocks whose allocations are thrown away, then 5000 more blocks in which only
 * the processBlock call itself is counted, and expects a total of zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/TamborixAudioProcessor.h"
#include "tests/support/AllocationCounting.h"
#include "tests/support/ScriptedPlayHead.h"

TEST (ProcessBlockAllocation, SteadyStateProcessingAllocatesNothing)
{
    // Counting depends on a build-time flag. Where counting is off, the test is skipped so that a
    // zero count cannot come from a counter that counts nothing.
    if (!TAMBORIX_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted only with glibc and without a sanitizer";

    {
        // The counter must see what it is meant to catch.
        ScopedAllocationCount counter;
        auto* probe = new std::vector<int> (64);
        const auto seen = counter.count();
        delete probe;
        // A heap-allocated vector of 64 ints needs at least two allocations: one for the vector
        // object and one for its storage. A lower count means the counter is blind, and the zero
        // expected below would prove nothing.
        ASSERT_GE (seen, 2);
    }

    constexpr double sampleRate = 48000.0;
    constexpr int maxBlockSize = 1024;

    TamborixAudioProcessor processor;
    ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (0, 2, sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
    {
        processor.setPatternTrackMasks (0, track, 0xFFFF, 0x5555);
        processor.setPatternTrackMasks (1, track, 0x0F0F, 0x0101);
    }
    processor.setPatternDivision (1, 4);
    processor.setGlobalSwing (66.0f);
    processor.setGlobalRandomness (50.0f);
    processor.setGateMs (40.0f);
    processor.enablePreviewDuringPlayback.store (true);

    juce::AudioBuffer<float> audio (2, maxBlockSize);
    juce::MidiBuffer midi;
    // Space is reserved up front so that events written into this buffer during a counted
    // processBlock call need not grow it.
    midi.ensureSize (16384);

    // Block sizes, stops, jumps, previews and pattern changes: everything the
    // audio thread meets in use. Only processBlock itself is counted; the rest
    // is the host's and the editor's work.
    const int blockSizes[] = {256, 1024, 64, 1, 333};
    int64_t position = 0;
    int allocations = 0;

    const auto runBlocks = [&] (int numBlocks)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            const auto numSamples = blockSizes[block % 5];
            // The last argument keeps the existing 1024-sample storage, so shrinking the buffer to
            // 1, 64 or 333 samples does not reallocate.
            audio.setSize (2, numSamples, false, false, true);
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);

            // Every 97th block moves the position 48000 samples, one second at this rate, past
            // where the previous block ended.
            if (block % 97 == 96)
                position += 48000; // a jump
            if (block % 40 == 0)
                processor.requestPreview (block % 8);
            if (block % 300 == 150)
                processor.selectPattern ((block / 300) % 2);

            // Blocks 480 to 499 of every 500 report a stopped transport, so both stopping and
            // restarting fall inside the counted range.
            if (block % 500 < 480)
                playHead.setPlaying (120.0, sampleRate, position);
            else
                playHead.setStopped();

            {
                ScopedAllocationCount counter;
                processor.processBlock (audio, midi);
                allocations += counter.count();
            }
            position += numSamples;
        }
    };

    runBlocks (1000);
    // The second call restarts block numbering at 0, so the counted run repeats the same schedule
    // of sizes, jumps, previews and stops, this time after warm-up.
    allocations = 0;
    runBlocks (5000);

    EXPECT_EQ (allocations, 0);
    processor.setPlayHead (nullptr);
}
