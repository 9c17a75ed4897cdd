/*
 * Tests MIDI learn and the binding table of the audio processor by feeding short MIDI buffers
 * through stopped 128-sample blocks and reading back the rendered output and stored bindings. A
 * learn is armed for an action and target; the next qualifying note-on or controller is swallowed
 * and held until `commitMidiLearn` stores it. The later tests cover how `addBinding`,
 * `findBinding` and `removeBindings` validate, replace and look up bindings in a table that holds
 * at most 128 entries.
 */
#include <gtest/gtest.h>

#include "engine/TamborixAudioProcessor.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/MidiInput.h"

namespace
{
constexpr int blockSize = 128;

// Two bindings count as the same source when type, channel and number match; action and target are
// ignored.
bool sameSource (const MidiBinding& a, const MidiBinding& b)
{
    return a.type == b.type && a.channel == b.channel && a.number == b.number;
}
} // namespace

/** Stopped blocks with tracks on notes 36 to 43. */
class MidiLearn : public ::testing::Test
{
protected:
    // Track t plays note 36 + t, so notes 36 to 43 reach tracks 0 to 7; the cases below rely on
    // this, for example note 38 previewing track 2.
    MidiLearn()
    {
        for (int t = 0; t < 8; ++t)
            processor.setTrackNote (t, 36 + t);
    }

    // Places each message at its own sample offset, counting from 0 in list order, and returns
    // what the stopped block rendered.
    std::vector<RenderedEvent> send (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer input;
        auto sample = 0;
        for (const auto& message : messages)
            input.addEvent (message, sample++);
        return renderer.stopBlock (blockSize, input);
    }

    // A missing binding records a test failure, yet still returns a default-constructed binding so
    // the caller's check can run.
    MidiBinding bindingFor (MidiAction action, int target) const
    {
        MidiBinding binding;
        EXPECT_TRUE (processor.findBinding (static_cast<int> (action), target, binding));
        return binding;
    }

    bool hasBinding (MidiAction action, int target) const
    {
        MidiBinding unused;
        return processor.findBinding (static_cast<int> (action), target, unused);
    }

    void arm (MidiAction action, int target) { processor.armMidiLearn (static_cast<int> (action), target); }

    TamborixAudioProcessor processor;
    BlockRenderer renderer{processor};
};

//==============================================================================
TEST_F (MidiLearn, CapturesTheFirstNoteOnOrControllerOnAnyChannel)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        MidiBinding learned;
    };

    // Captured channels are kept as 1 to 16, and a controller is captured even when its value is
    // 0.
    const Case cases[]{
        {"plain note", noteOn (3, 64), {0, 3, 64}},
        {"pattern note on channel 16", noteOn (16, 14), {0, 16, 14}},
        {"track note on channel 10", noteOn (10, 38), {0, 10, 38}},
        {"controller at zero", controller (1, 0, 0), {1, 1, 0}},
        {"controller on channel 16", controller (16, 127, 90), {1, 16, 127}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own processor, because a commit ends the learn and leaves a stored
        // binding that would leak into the next case.
        TamborixAudioProcessor fresh;
        for (int t = 0; t < 8; ++t)
            fresh.setTrackNote (t, 36 + t);
        BlockRenderer freshRenderer (fresh);
        fresh.armMidiLearn (static_cast<int> (MidiAction::toggleMute), 5);

        // Swallowed whole: no pass-through, no pattern change, no preview.
        EXPECT_TRUE (freshRenderer.stopBlock (blockSize, midiBufferOf ({{c.message, 7}})).empty());
        // Note 14 on channel 16 and note 38 on channel 10 would otherwise change the pattern or
        // preview a track; both stay at 0 here.
        EXPECT_EQ (fresh.getPlayingPattern(), 0);
        EXPECT_EQ (fresh.getSelectedTrack(), 0);

        ASSERT_TRUE (fresh.commitMidiLearn());
        MidiBinding stored;
        ASSERT_TRUE (fresh.findBinding (static_cast<int> (MidiAction::toggleMute), 5, stored));
        EXPECT_TRUE (sameSource (stored, c.learned));
    }
}

TEST_F (MidiLearn, NoteOffsAndSilentNoteOnsAreNotCaptured)
{
    arm (MidiAction::toggleSolo, 2);

    const auto output =
        send ({noteOff (1, 60), noteOn (1, 61, 0), juce::MidiMessage::pitchWheel (1, 0), noteOn (1, 62)});

    // The note-off, the note-on with velocity 0 and the pitch wheel pass through, so three events
    // come out; only note 62 is captured.
    EXPECT_EQ (output.size(), 3u);
    ASSERT_TRUE (processor.commitMidiLearn());
    EXPECT_EQ (bindingFor (MidiAction::toggleSolo, 2).number, 62);
}

TEST_F (MidiLearn, CapturesExactlyOneEventAndLetsLaterOnesThrough)
{
    arm (MidiAction::toggleMute, 0);

    // The second note-on goes its usual way: pattern 2 on channel 16.
    const auto output = send ({noteOn (1, 60), noteOn (16, 13), noteOn (1, 61)});

    // Only the third message comes out, at sample 2, as a note-on with status 0x90, note 61 and
    // velocity 100; the pattern index 1 is the second pattern.
    EXPECT_EQ (output, (std::vector<RenderedEvent>{{2, 0x90, 61, 100}}));
    EXPECT_EQ (processor.getPlayingPattern(), 1);
    ASSERT_TRUE (processor.commitMidiLearn());
    EXPECT_EQ (bindingFor (MidiAction::toggleMute, 0).number, 60);
    // Before the commit, the captured note has no effect of its own.
    EXPECT_FALSE (processor.isMuted (0));

    // Once committed, the learned note drives its action.
    send ({noteOn (1, 60)});
    EXPECT_TRUE (processor.isMuted (0));
}

TEST_F (MidiLearn, CaptureWaitingForItsCommitKeepsTheBindingsWorking)
{
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 61, MidiAction::toggleSolo, 3)));
    arm (MidiAction::toggleMute, 0);

    send ({noteOn (1, 60)});
    send ({noteOn (1, 61), noteOn (1, 62)});

    // The existing binding of note 61 fires while the capture waits, and note 62 is not captured
    // because only one event is taken.
    EXPECT_TRUE (processor.isSoloed (3));
    ASSERT_TRUE (processor.commitMidiLearn());
    EXPECT_EQ (bindingFor (MidiAction::toggleMute, 0).number, 60);
}

TEST_F (MidiLearn, CommitWithNothingCapturedKeepsTheLearnArmed)
{
    arm (MidiAction::toggleMute, 1);
    // A commit with nothing captured returns false and leaves the learn armed, so it can be
    // repeated.
    EXPECT_FALSE (processor.commitMidiLearn());
    EXPECT_FALSE (processor.commitMidiLearn());

    send ({controller (4, 10, 5)});
    EXPECT_TRUE (processor.commitMidiLearn());
    EXPECT_EQ (bindingFor (MidiAction::toggleMute, 1).type, 1);

    // The learn is over: the next event passes through.
    EXPECT_EQ (send ({controller (4, 11, 5)}).size(), 1u);
    EXPECT_FALSE (processor.commitMidiLearn());
}

TEST_F (MidiLearn, ArmingAgainDropsACaptureAndRetargets)
{
    arm (MidiAction::toggleMute, 1);
    send ({noteOn (1, 60)});
    arm (MidiAction::toggleSolo, 2);
    send ({noteOn (1, 70)});

    ASSERT_TRUE (processor.commitMidiLearn());
    // The second arm drops the first capture, so mute 1 never gets a binding.
    EXPECT_FALSE (hasBinding (MidiAction::toggleMute, 1));
    EXPECT_EQ (bindingFor (MidiAction::toggleSolo, 2).number, 70);
}

TEST_F (MidiLearn, InvalidLearnedActionIsRefusedAndEndsTheLearn)
{
    // Action 0 is not a valid action.
    processor.armMidiLearn (0, 3);
    send ({noteOn (1, 60)});

    EXPECT_FALSE (processor.commitMidiLearn());
    // The refused commit ends the learn: the next note passes through, and a second commit has
    // nothing to store.
    EXPECT_EQ (send ({noteOn (1, 61)}).size(), 1u);
    EXPECT_FALSE (processor.commitMidiLearn());
}

TEST_F (MidiLearn, LearningAnUsedSourceMovesItsBinding)
{
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 60, MidiAction::toggleMute, 0)));
    arm (MidiAction::toggleSolo, 1);
    send ({noteOn (1, 60)});
    ASSERT_TRUE (processor.commitMidiLearn());

    // The source moves to the new destination rather than being bound twice, so note 60 now solos
    // track 1 and no longer mutes track 0.
    EXPECT_FALSE (hasBinding (MidiAction::toggleMute, 0));
    send ({noteOn (1, 60)});
    EXPECT_TRUE (processor.isSoloed (1));
    EXPECT_FALSE (processor.isMuted (0));
}

TEST_F (MidiLearn, LearningAnUsedDestinationReplacesItsSource)
{
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 60, MidiAction::toggleMute, 0)));
    arm (MidiAction::toggleMute, 0);
    send ({controller (2, 30, 127)});
    ASSERT_TRUE (processor.commitMidiLearn());

    const auto binding = bindingFor (MidiAction::toggleMute, 0);
    // A destination holds one source: the controller replaces note 60 for mute 0.
    EXPECT_TRUE (sameSource (binding, {1, 2, 30}));

    // The old note is free again and passes through.
    EXPECT_EQ (send ({noteOn (1, 60)}).size(), 1u);
    EXPECT_FALSE (processor.isMuted (0));
}

TEST_F (MidiLearn, FullTableRefusesTheCommitAndEndsTheLearn)
{
    // Fills all 128 slots with notes 0 to 127 on channel 1, each toggling step i.
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE (processor.addBinding (noteBinding (1, i, MidiAction::toggleStep, i)));

    // A 129th binding is refused.
    EXPECT_FALSE (processor.addBinding (noteBinding (2, 0, MidiAction::toggleMute, 0)));

    arm (MidiAction::toggleMute, 0);
    send ({noteOn (2, 0)});
    // The learned source is new, so the full table refuses it; the learn still ends, and none of
    // the 128 bindings is disturbed.
    EXPECT_FALSE (processor.commitMidiLearn());
    EXPECT_FALSE (hasBinding (MidiAction::toggleMute, 0));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (bindingFor (MidiAction::toggleStep, i).number, i);

    EXPECT_EQ (send ({noteOn (2, 0)}).size(), 1u);

    // Re-learning a source that is in the table frees its slot first.
    arm (MidiAction::toggleMute, 0);
    // Note 5 on channel 1 already holds a slot, so learning it frees that slot and the commit
    // succeeds.
    send ({noteOn (1, 5)});
    EXPECT_TRUE (processor.commitMidiLearn());
    EXPECT_FALSE (hasBinding (MidiAction::toggleStep, 5));
}

//==============================================================================
TEST_F (MidiLearn, AddBindingRefusesInvalidRecords)
{
    // Fields run type, channel, number, action, target; the records break in turn action 0,
    // channels 0 and 17, numbers 128 and -1, targets 256 and -1, and actions 256 and -1.
    const MidiBinding invalid[]{
        {0, 1, 60, 0, 0},
        {0, 0, 60, 5, 0},
        {0, 17, 60, 5, 0},
        {0, 1, 128, 5, 0},
        {0, 1, -1, 5, 0},
        {0, 1, 60, 5, 256},
        {0, 1, 60, 5, -1},
        // Actions that do not fit their eight bits would be stored as 0 and 255.
        {0, 1, 60, 256, 0},
        {0, 1, 60, -1, 0},
    };

    for (const auto& binding : invalid)
        EXPECT_FALSE (processor.addBinding (binding));

    // Finding nothing at action 0 or 255 shows that actions 256 and -1 were refused rather than
    // stored truncated.
    for (const auto action : {0, 255})
        EXPECT_FALSE (hasBinding (static_cast<MidiAction> (action), 0)) << action;

    // The upper limits are all accepted: controller type, channel 16, number 127 and target 255.
    EXPECT_TRUE (processor.addBinding ({1, 16, 127, 13, 255}));
    EXPECT_TRUE (sameSource (bindingFor (MidiAction::setAccentVelocity, 255), {1, 16, 127}));
}

TEST_F (MidiLearn, RemoveBindingsEmptiesOnlyThatDestination)
{
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 60, MidiAction::toggleMute, 0)));
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 61, MidiAction::toggleMute, 1)));

    // Returns true only when something was removed: a destination with no binding and a repeated
    // removal both give false.
    EXPECT_FALSE (processor.removeBindings (static_cast<int> (MidiAction::toggleSolo), 0));
    EXPECT_TRUE (processor.removeBindings (static_cast<int> (MidiAction::toggleMute), 0));
    EXPECT_FALSE (processor.removeBindings (static_cast<int> (MidiAction::toggleMute), 0));

    EXPECT_FALSE (hasBinding (MidiAction::toggleMute, 0));
    EXPECT_TRUE (hasBinding (MidiAction::toggleMute, 1));
    // With its binding gone, note 60 passes through.
    EXPECT_EQ (send ({noteOn (1, 60)}).size(), 1u);
}

TEST_F (MidiLearn, DestinationsBeyondEightBitsMatchNoBinding)
{
    // Slots keep eight bits of action and target; values beyond them must not
    // alias the binding of their low bits.
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 60, MidiAction::toggleMute, 1)));
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 61, MidiAction::toggleStep, 255)));
    const auto mute = static_cast<int> (MidiAction::toggleMute);
    const auto step = static_cast<int> (MidiAction::toggleStep);

    // Each pair differs from a stored binding by 256 in one field, or is -1, so only a full-width
    // comparison avoids a false match.
    const std::pair<int, int> aliases[]{{mute, 1 + 256}, {mute + 256, 1}, {mute - 256, 1}, {step, -1}};
    for (const auto& [action, target] : aliases)
    {
        MidiBinding found;
        EXPECT_FALSE (processor.findBinding (action, target, found)) << action << "/" << target;
        EXPECT_FALSE (processor.removeBindings (action, target)) << action << "/" << target;
    }

    EXPECT_TRUE (hasBinding (MidiAction::toggleMute, 1));
    EXPECT_TRUE (hasBinding (MidiAction::toggleStep, 255));
}
