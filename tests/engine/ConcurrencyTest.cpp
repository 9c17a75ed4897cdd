#include <gtest/gtest.h>

#include <thread>

#include "engine/TamborixAudioProcessor.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/MidiInput.h"

// The audio thread toggles steps 0 to 7 of the selected track through bound
// notes while the message thread edits steps 8 to 15 of the same mask word.
// Neither may lose the other's bits; run under ThreadSanitizer this also
// checks that every word the two threads share is accessed race-free.
TEST (Concurrency, StepEditsFromBothThreadsAllSurvive)
{
    constexpr int track = 4;
    constexpr int numBlocks = 2001; // odd: every toggled step ends up on
    constexpr int firstToggledNote = 60;

    TamborixAudioProcessor processor;
    processor.selectPattern (2);
    processor.setSelectedTrack (track);
    for (int step = 0; step < 8; ++step)
        ASSERT_TRUE (
            processor.addBinding (noteBinding (1, firstToggledNote + step, MidiAction::toggleStep, step)));
    ASSERT_TRUE (processor.addBinding (controllerBinding (1, 7, MidiAction::setGateMs)));

    std::atomic<bool> audioStarted{false};
    std::atomic<bool> audioDone{false};
    std::atomic<int> lostEdits{0};

    std::thread audioThread (
        [&]
        {
            BlockRenderer renderer (processor, 48000.0, 64);
            audioStarted.store (true);
            for (int block = 0; block < numBlocks; ++block)
            {
                juce::MidiBuffer input;
                for (int step = 0; step < 8; ++step)
                    input.addEvent (noteOn (1, firstToggledNote + step), step * 4);
                input.addEvent (controller (1, 7, block % 128), 40);
                renderer.playBlock (64, 120.0, input);
            }
            audioDone.store (true);
        });

    while (!audioStarted.load())
        std::this_thread::yield();

    // Edit until the audio thread is done, checking each edit reads back.
    for (int round = 0; !audioDone.load() || round < 200; ++round)
    {
        const auto step = 8 + round % 8;
        const auto on = (round / 8) % 2 == 0;
        processor.setStep (track, step, on);
        processor.setAccent (track, step, !on);
        if (processor.getStep (track, step) != on || processor.getAccent (track, step) == on)
            lostEdits.fetch_add (1);

        processor.toggleMute (7);
        (void)processor.getGateMs();
        (void)processor.displayStep.load (std::memory_order_relaxed);
    }

    audioThread.join();

    // Leave the message thread's half in a known state.
    for (int step = 8; step < 16; ++step)
        processor.setStep (track, step, step % 2 == 0);

    EXPECT_EQ (lostEdits.load(), 0);
    EXPECT_EQ (processor.getStepMask (2, track), 0x55FFu);
}

// The learn handshake and the binding table are shared words as well: the
// message thread arms, commits and edits bindings while the audio thread
// captures sources and looks bindings up for every event.
TEST (Concurrency, LearnAndBindingEditsWhileTheAudioThreadRoutes)
{
    constexpr int minBlocks = 1001;
    constexpr int minRounds = 50;
    TamborixAudioProcessor processor;

    std::atomic<bool> audioStarted{false};
    std::atomic<bool> audioDone{false};
    std::atomic<int> rounds{0};

    std::thread audioThread (
        [&]
        {
            BlockRenderer renderer (processor, 48000.0, 64);
            audioStarted.store (true);
            // However the two threads get scheduled, both sides do a fair share of work.
            for (int block = 0; block < minBlocks || rounds.load() < minRounds; ++block)
                renderer.stopBlock (
                    64, midiBufferOf ({{controller (2, block % 128, 100), 0}, {noteOn (3, block % 128), 1}}));
            audioDone.store (true);
        });

    while (!audioStarted.load())
        std::this_thread::yield();

    for (int round = 0; !audioDone.load(); ++round)
    {
        processor.armMidiLearn (static_cast<int> (MidiAction::toggleSolo), round % 8);
        while (!audioDone.load() && !processor.commitMidiLearn())
            std::this_thread::yield();

        processor.addBinding (noteBinding (3, round % 128, MidiAction::toggleSwing, 6));
        if (round % 3 == 0)
            processor.removeBindings (static_cast<int> (MidiAction::toggleSwing), 6);
        rounds.fetch_add (1);
    }

    audioThread.join();

    // Every learned binding holds one of the two sources the audio thread sent.
    ASSERT_GE (rounds.load(), minRounds);
    for (int target = 0; target < 8; ++target)
    {
        MidiBinding learned;
        if (processor.findBinding (static_cast<int> (MidiAction::toggleSolo), target, learned))
        {
            const auto fromController = learned.type == 1 && learned.channel == 2;
            const auto fromNote = learned.type == 0 && learned.channel == 3;
            EXPECT_TRUE (fromController || fromNote) << target;
        }
    }
}
