/*
 * Tests how the processor routes incoming MIDI within a block: channel 16 notes 12 to 27 pick
 * patterns, channel 10 notes that match a track's note select that track and emit a preview, user
 * bindings take precedence over both, and every event not consumed passes through with its order
 * and sample position. Most tests use a processor whose eight tracks play notes 36 to 43 with
 * pattern 3 selected. They render one stopped block through BlockRenderer and compare the emitted
 * events with expected RenderedEvent lists. Table-driven tests build a fresh processor for each
 * case so that one case's selection or toggles cannot leak into the next. Further tests cover
 * playing blocks, where a pattern choice is queued, controller edge detection, continuous scaling,
 * and data bytes of 0x80 or more.
 */
#include <gtest/gtest.h>

#include "engine/TamborixAudioProcessor.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/MidiInput.h"

namespace
{
// Builds the expected form of a passed-through message at a given sample: the status byte plus up
// to two data bytes, with any missing data byte filled as 0, so a two-byte message compares with a
// third byte of 0.
RenderedEvent eventAt (int64_t sample, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return {sample, data[0], message.getRawDataSize() > 1 ? data[1] : 0,
            message.getRawDataSize() > 2 ? data[2] : 0};
}

// The preview the tests expect when a track is selected: sample 0 of the block, status 0x99 and
// velocity 100, whatever sample the triggering event had; the channel 10 note at sample 17 below
// still expects its preview at 0.
RenderedEvent previewOf (int note)
{
    return {0, 0x99, note, 100};
}
} // namespace

/** Stopped blocks, as in the standalone wrapper; tracks play notes 36 to 43
    and pattern 3 is selected and playing. */
class MidiRouting : public ::testing::Test
{
protected:
    // Track t gets note 36 + t, so track 2 answers to 38 and track 7 to 43; pattern 3 is the
    // starting point that the pattern expectations compare against.
    MidiRouting()
    {
        for (int t = 0; t < 8; ++t)
            processor.setTrackNote (t, 36 + t);
        processor.selectPattern (3);
    }

    /** One stopped block; the events come back with positions within the block. */
    std::vector<RenderedEvent> route (juce::MidiBuffer input)
    {
        // stopBlock reports absolute positions and advances samplePosition, so the start is read
        // beforehand; subtracting it lets a fixture that has already rendered blocks still yield
        // positions from 0 to blockSize - 1.
        const auto blockStart = renderer.samplePosition;
        auto events = renderer.stopBlock (blockSize, std::move (input));
        for (auto& event : events)
            event.sample -= blockStart;
        return events;
    }

    std::vector<RenderedEvent> route (const juce::MidiMessage& message, int sample = 0)
    {
        return route (midiBufferOf ({{message, sample}}));
    }

    static constexpr int blockSize = 256;
    TamborixAudioProcessor processor;
    BlockRenderer renderer{processor};
};

//==============================================================================
TEST_F (MidiRouting, FixedRoutesConsumeTheirNotesAndPassEverythingElse)
{
    // One routing expectation: whether the message is swallowed, the playing pattern and selected
    // track afterwards, and the preview note, or -1 for none.
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool consumed;
        int playingPattern;
        int selectedTrack;
        int previewNote;
    };

    // Channel 16 notes map to patterns as note minus 12, so 12 gives 0 and 27 gives 15; note 11,
    // note 28 and other channels fall outside and pass. Note-offs and zero-velocity note-ons on a
    // routed note are swallowed without acting, as the unchanged pattern 3 and track 0 show.
    const Case cases[]{
        {"channel 16 note 12 picks pattern 1", noteOn (16, 12), true, 0, 0, -1},
        {"channel 16 note 27 picks pattern 16", noteOn (16, 27), true, 15, 0, -1},
        {"channel 16 note 11 is no pattern", noteOn (16, 11), false, 3, 0, -1},
        {"channel 16 note 28 is no pattern", noteOn (16, 28), false, 3, 0, -1},
        {"channel 15 note 12 is no pattern", noteOn (15, 12), false, 3, 0, -1},
        {"channel 16 note-off is swallowed", noteOff (16, 20), true, 3, 0, -1},
        {"channel 16 velocity 0 is swallowed", noteOn (16, 20, 0), true, 3, 0, -1},
        {"channel 16 controller passes", controller (16, 12, 100), false, 3, 0, -1},
        {"channel 10 track note selects and previews", noteOn (10, 38), true, 3, 2, 38},
        {"channel 10 note-off of a track is swallowed", noteOff (10, 38), true, 3, 0, -1},
        {"channel 10 velocity 0 of a track is swallowed", noteOn (10, 43, 0), true, 3, 0, -1},
        {"channel 10 note of no track passes", noteOn (10, 50), false, 3, 0, -1},
        {"track note on channel 1 passes", noteOn (1, 38), false, 3, 0, -1},
        {"program change passes", juce::MidiMessage::programChange (16, 12), false, 3, 0, -1},
        {"pitch bend passes", juce::MidiMessage::pitchWheel (10, 1000), false, 3, 0, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set up like the fixture, but fresh for each case, because cases that pick a pattern or a
        // track would otherwise change the starting state of later ones.
        TamborixAudioProcessor fresh;
        for (int t = 0; t < 8; ++t)
            fresh.setTrackNote (t, 36 + t);
        fresh.selectPattern (3);
        BlockRenderer freshRenderer (fresh);

        const auto output = freshRenderer.stopBlock (blockSize, midiBufferOf ({{c.message, 17}}));

        std::vector<RenderedEvent> expected;
        // The preview comes first because it sits at sample 0 and the input sits at sample 17.
        if (c.previewNote >= 0)
            expected.push_back (previewOf (c.previewNote));
        if (!c.consumed)
            expected.push_back (eventAt (17, c.message));

        EXPECT_EQ (output, expected);
        EXPECT_EQ (fresh.getPlayingPattern(), c.playingPattern);
        // While stopped, a picked pattern becomes selected and playing at once, so both getters
        // share one expectation.
        EXPECT_EQ (fresh.getSelectedPattern(), c.playingPattern);
        EXPECT_EQ (fresh.getSelectedTrack(), c.selectedTrack);
    }
}

TEST_F (MidiRouting, PassedEventsKeepTheirOrderAndSamplePositions)
{
    // A nine-byte system exclusive message built from raw data; only its first bytes are compared
    // below.
    const auto sysEx = juce::MidiMessage::createSysExMessage ("\x7D\x01\x02\x03\x04\x05\x06\x07\x08", 9);
    // Channel 16 note 14 picks pattern 2 and channel 10 note 37 selects track 1; both are
    // consumed, while the other events, including three that share sample 10, must come out
    // unchanged and in input order.
    const auto input = midiBufferOf ({
        {controller (1, 7, 90), 0},
        {noteOn (16, 14), 10},
        {noteOn (1, 60), 10},
        {noteOff (1, 61), 10},
        {sysEx, 20},
        {noteOn (10, 37), 30},
        {juce::MidiMessage::pitchWheel (2, 5000), 40},
        {noteOff (1, 60), blockSize - 1},
    });

    const auto output = route (input);

    // The preview lands at sample 0 after the controller already there, although its note arrived
    // at 30. The sysex entry holds only its start byte and the first two bytes of the payload
    // given above.
    const std::vector<RenderedEvent> expected{
        eventAt (0, controller (1, 7, 90)),
        previewOf (37),
        eventAt (10, noteOn (1, 60)),
        eventAt (10, noteOff (1, 61)),
        {20, 0xF0, 0x7D, 0x01},
        eventAt (40, juce::MidiMessage::pitchWheel (2, 5000)),
        eventAt (blockSize - 1, noteOff (1, 60)),
    };
    EXPECT_EQ (output, expected);
    EXPECT_EQ (processor.getPlayingPattern(), 2);
    EXPECT_EQ (processor.getSelectedTrack(), 1);
}

TEST_F (MidiRouting, ManyEventsInOneBlockAllPassOrAreConsumed)
{
    juce::MidiBuffer input;
    // Even indices are pattern notes cycling through notes 12 to 27 and odd indices are channel 3
    // controllers; a position of i / 8 puts eight events on each sample from 0 to 249, inside the
    // 256-sample block.
    for (int i = 0; i < 2000; ++i)
        input.addEvent (i % 2 == 0 ? noteOn (16, 12 + (i / 2) % 16) : controller (3, 1, i % 128), i / 8);

    const auto output = route (input);

    // Only the 1000 controllers survive, and output entry i is input event 2i + 1: i = 4 is event
    // 9 at sample 1 with value 9, and i = 100 is event 201 at sample 25 with value 73 (201 % 128).
    ASSERT_EQ (output.size(), 1000u);
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_EQ (output[i], eventAt ((int64_t)(2 * i + 1) / 8, controller (3, 1, (int)(2 * i + 1) % 128)));
}

TEST (MidiRoutingUnprepared, RoutesWithoutPrepareToPlay)
{
    // Without prepareToPlay or a renderer, processBlock is called directly and must route in place
    // on the buffer passed to it.
    TamborixAudioProcessor processor;
    juce::AudioBuffer<float> audio (2, 64);
    // Channel 16 note 13 picks pattern 1 and is removed; the channel 2 note-on and note-off remain
    // at samples 3 and 9.
    auto midi = midiBufferOf ({{noteOn (2, 60), 3}, {noteOn (16, 13), 5}, {noteOff (2, 60), 9}});

    processor.processBlock (audio, midi);

    std::vector<std::pair<int, int>> passed;
    // Reads the buffer back after processBlock, keeping each remaining event's position and status
    // byte; 0x91 and 0x81 are note-on and note-off on channel 2.
    for (const auto metadata : midi)
        passed.emplace_back (metadata.samplePosition, metadata.data[0]);
    EXPECT_EQ (passed, (std::vector<std::pair<int, int>>{{3, 0x91}, {9, 0x81}}));
    EXPECT_EQ (processor.getPlayingPattern(), 1);
}

TEST_F (MidiRouting, TwoTracksWithOneNoteAnswerAsTheLowerTrack)
{
    // Track 4 already plays 40 from the fixture, so tracks 1, 4 and 6 now share it; assigning
    // track 6 before track 1 shows that the answer follows the index, not the order of assignment.
    processor.setTrackNote (6, 40);
    processor.setTrackNote (1, 40);

    EXPECT_EQ (processor.findTrackForNote (40), 1);
    EXPECT_EQ (processor.findTrackForNote (90), -1);
    EXPECT_EQ (route (noteOn (10, 40)), std::vector<RenderedEvent>{previewOf (40)});
    EXPECT_EQ (processor.getSelectedTrack(), 1);
}

TEST_F (MidiRouting, ChannelSixteenQueuesThePatternWhilePlaying)
{
    // The quantisation is set before the transport starts; the first block starts playback so that
    // the second block receives the note while playing.
    processor.patternChangeQuantisation.store (1);
    renderer.playBlock (blockSize);

    // Note 20 on channel 16 is pattern 8 (20 - 12), which becomes selected and pending while
    // pattern 3 keeps playing.
    renderer.playBlock (blockSize, 120.0, midiBufferOf ({{noteOn (16, 20), 100}}));

    EXPECT_EQ (processor.getSelectedPattern(), 8);
    EXPECT_EQ (processor.getPendingPattern(), 8);
    EXPECT_EQ (processor.getPlayingPattern(), 3);
}

//==============================================================================
TEST_F (MidiRouting, SelectionBindingsSilenceTheFixedNotesTheyReplace)
{
    // Pattern 4 and track 1 now belong to user bindings, so their fixed routes (channel 16 note 16
    // and channel 10 note 37) are swallowed with no effect and no preview.
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 60, MidiAction::selectPattern, 4)));
    ASSERT_TRUE (processor.addBinding (controllerBinding (1, 20, MidiAction::selectTrack, 1)));

    EXPECT_TRUE (route (noteOn (16, 12 + 4)).empty());
    EXPECT_EQ (processor.getPlayingPattern(), 3);
    EXPECT_TRUE (route (noteOn (10, 37)).empty());
    EXPECT_EQ (processor.getSelectedTrack(), 0);

    // Note 17 picks pattern 5, which has no binding, so the fixed route still works for it.
    route (noteOn (16, 12 + 5));
    EXPECT_EQ (processor.getPlayingPattern(), 5);
    EXPECT_EQ (route (noteOn (10, 38)), std::vector<RenderedEvent>{previewOf (38)});
    EXPECT_EQ (processor.getSelectedTrack(), 2);

    // The bindings themselves reach the bound pattern and track.
    route (noteOn (1, 60));
    EXPECT_EQ (processor.getPlayingPattern(), 4);
    // Selecting track 1 through the controller binding still emits the preview of that track's
    // note, 37.
    EXPECT_EQ (route (controller (1, 20, 127)), std::vector<RenderedEvent>{previewOf (37)});
    EXPECT_EQ (processor.getSelectedTrack(), 1);
}

TEST_F (MidiRouting, BindingsComeBeforeTheFixedRoutes)
{
    // Channel 16 note 12 would normally pick pattern 0; the binding takes it over, so the note
    // mutes track 4 instead and the pattern stays 3.
    ASSERT_TRUE (processor.addBinding (noteBinding (16, 12, MidiAction::toggleMute, 4)));

    EXPECT_TRUE (route (noteOn (16, 12)).empty());
    EXPECT_TRUE (processor.isMuted (4));
    EXPECT_EQ (processor.getPlayingPattern(), 3);
}

TEST_F (MidiRouting, BoundNotesActOnlyOnNoteOnsButSwallowTheRest)
{
    ASSERT_TRUE (processor.addBinding (noteBinding (5, 70, MidiAction::toggleSolo, 6)));

    // The note-off and the zero-velocity note-on of a bound note are consumed but do not toggle
    // solo; any velocity from 1 acts.
    EXPECT_TRUE (route (noteOff (5, 70)).empty());
    EXPECT_TRUE (route (noteOn (5, 70, 0)).empty());
    EXPECT_FALSE (processor.isSoloed (6));

    EXPECT_TRUE (route (noteOn (5, 70, 1)).empty());
    EXPECT_TRUE (processor.isSoloed (6));

    // Another channel or a controller of the same number is a different source.
    EXPECT_EQ (route (noteOn (6, 70), 3).size(), 1u);
    EXPECT_EQ (route (controller (5, 70, 127), 3).size(), 1u);
    EXPECT_TRUE (processor.isSoloed (6));
}

TEST_F (MidiRouting, ControllerSwitchesActOnRisingEdgesOnly)
{
    ASSERT_TRUE (processor.addBinding (controllerBinding (2, 64, MidiAction::toggleMute, 3)));

    // Values from 64 count as pressed and 63 or below as released, and only a move from released
    // to pressed toggles. Trace: the first 127 mutes, the repeated 127 and the falls to 0 and 63
    // leave it, 100 unmutes, 64 is still held, 10 releases, and the last 64 mutes again.
    const std::pair<int, bool> valuesAndMute[]{{0, false},   {127, true}, {127, true}, {0, true}, {63, true},
                                               {100, false}, {64, false}, {10, false}, {64, true}};
    for (const auto& [value, muted] : valuesAndMute)
    {
        // A bound controller is swallowed on every value, including values that do not act.
        EXPECT_TRUE (route (controller (2, 64, value)).empty()) << value;
        EXPECT_EQ (processor.isMuted (3), muted) << value;
    }
}

TEST_F (MidiRouting, ControllerLatchIsKeptPerChannelAndNumber)
{
    ASSERT_TRUE (processor.addBinding (controllerBinding (2, 64, MidiAction::toggleMute, 3)));
    ASSERT_TRUE (processor.addBinding (controllerBinding (3, 64, MidiAction::toggleMute, 4)));

    // Channel 3's first press acts although channel 2 is still pressed, so the latches are
    // separate. Channel 3 then releases and presses again, toggling track 4 twice back to unmuted,
    // while track 3 stays muted.
    route (midiBufferOf ({{controller (2, 64, 127), 0},
                          {controller (3, 64, 127), 1},
                          {controller (3, 64, 0), 2},
                          {controller (3, 64, 127), 3}}));

    EXPECT_TRUE (processor.isMuted (3));
    EXPECT_FALSE (processor.isMuted (4));
}

TEST_F (MidiRouting, SwitchActionsThroughNoteBindings)
{
    // observe reads the affected value as an int; once and twice are its expected values after one
    // and two note-ons of the binding.
    struct Case
    {
        const char* name;
        MidiAction action;
        int target;
        std::function<int (const TamborixAudioProcessor&)> observe;
        int once;
        int twice;
    };

    // Step and accent toggles flip bit target in pattern 3, track 2, so bit 9 gives 512. Swing and
    // random expect 0 then 1, so they start enabled. Pattern selection does not toggle and stays
    // 12. Targets past the ranges change nothing; mute 8 is observed on track 0, where a target
    // wrapped modulo 8 would land.
    const Case cases[]{
        {"step of the selected track", MidiAction::toggleStep, 9,
         [] (const auto& p) { return (int)p.getStepMask (3, 2); }, 1 << 9, 0},
        {"accent of the selected track", MidiAction::toggleAccent, 15,
         [] (const auto& p) { return (int)p.getAccentMask (3, 2); }, 1 << 15, 0},
        {"mute", MidiAction::toggleMute, 7, [] (const auto& p) { return (int)p.isMuted (7); }, 1, 0},
        {"solo", MidiAction::toggleSolo, 0, [] (const auto& p) { return (int)p.isSoloed (0); }, 1, 0},
        {"swing switch", MidiAction::toggleSwing, 5,
         [] (const auto& p) { return (int)p.isTrackSwingEnabled (5); }, 0, 1},
        {"random switch", MidiAction::toggleRandomness, 1,
         [] (const auto& p) { return (int)p.isTrackRandomEnabled (1); }, 0, 1},
        {"pattern selection", MidiAction::selectPattern, 12,
         [] (const auto& p) { return p.getPlayingPattern(); }, 12, 12},
        {"step beyond 15", MidiAction::toggleStep, 16,
         [] (const auto& p) { return (int)p.getStepMask (3, 2); }, 0, 0},
        {"pattern beyond 15", MidiAction::selectPattern, 16,
         [] (const auto& p) { return p.getPlayingPattern(); }, 3, 3},
        {"track beyond 7", MidiAction::selectTrack, 8, [] (const auto& p) { return p.getSelectedTrack(); }, 2,
         2},
        {"mute beyond 7", MidiAction::toggleMute, 8, [] (const auto& p) { return (int)p.isMuted (0); }, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TamborixAudioProcessor fresh;
        fresh.selectPattern (3);
        fresh.setSelectedTrack (2);
        BlockRenderer freshRenderer (fresh);
        ASSERT_TRUE (fresh.addBinding (noteBinding (1, 60, c.action, c.target)));

        // The same note-on is sent in two separate blocks and checked after each one.
        freshRenderer.stopBlock (blockSize, midiBufferOf ({{noteOn (1, 60), 0}}));
        EXPECT_EQ (c.observe (fresh), c.once);
        freshRenderer.stopBlock (blockSize, midiBufferOf ({{noteOn (1, 60), 0}}));
        EXPECT_EQ (c.observe (fresh), c.twice);
    }
}

TEST_F (MidiRouting, PatternBindingSetsTheSelectedAndPendingPatternWhilePlaying)
{
    // As with the channel 16 note, but through a binding and another quantisation value: while
    // pattern 3 plays, the choice is queued and does not take over.
    processor.patternChangeQuantisation.store (2);
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 60, MidiAction::selectPattern, 6)));
    renderer.playBlock (blockSize);

    renderer.playBlock (blockSize, 120.0, midiBufferOf ({{noteOn (1, 60), 0}}));

    EXPECT_EQ (processor.getSelectedPattern(), 6);
    EXPECT_EQ (processor.getPendingPattern(), 6);
    EXPECT_EQ (processor.getPlayingPattern(), 3);
}

TEST_F (MidiRouting, UnknownActionsDoNothing)
{
    // Counts parameter change notifications from here on, so any action that touched a parameter
    // would show.
    ParameterChangeCounter counter (processor);
    const auto steps = processor.getStepMask (3, 0);

    // Integers that the test treats as naming no action, including a negative value and one at the
    // top of the byte range, passed straight to performMidiAction.
    for (const auto action : {0, 14, 255, -1})
        processor.performMidiAction (action, 1, 127);

    EXPECT_EQ (counter.total(), 0);
    EXPECT_EQ (processor.getStepMask (3, 0), steps);
    EXPECT_EQ (processor.getSelectedTrack(), 0);
    EXPECT_EQ (processor.getPlayingPattern(), 3);
}

//==============================================================================
TEST_F (MidiRouting, ContinuousActionsScaleTheValue)
{
    struct Case
    {
        MidiAction action;
        int value;
        float expected;
    };

    using A = MidiAction;
    const Case cases[]{
        {A::setGlobalSwing, 0, 50.0f},
        {A::setGlobalSwing, 1, 50.2f},
        {A::setGlobalSwing, 127, 75.0f},
        {A::setGlobalRandomness, 0, 0.0f},
        {A::setGlobalRandomness, 1, 0.8f},
        {A::setGlobalRandomness, 127, 100.0f},
        {A::setGateMs, 0, 1.0f},
        {A::setGateMs, 1, 5.0f},
        {A::setGateMs, 127, 500.0f},
        {A::setNormalVelocity, 0, 1.0f},
        {A::setNormalVelocity, 1, 1.0f},
        {A::setNormalVelocity, 127, 126.0f},
        {A::setAccentVelocity, 0, 2.0f},
        {A::setAccentVelocity, 1, 2.0f},
        {A::setAccentVelocity, 127, 127.0f},
    };

    // Maps an action to the getter it drives; the default branch serves setAccentVelocity, the
    // only other action in the table.
    const auto read = [] (const TamborixAudioProcessor& p, A action) -> float
    {
        switch (action)
        {
            case A::setGlobalSwing:
                return p.getGlobalSwing();
            case A::setGlobalRandomness:
                return p.getGlobalRandomness();
            case A::setGateMs:
                return p.getGateMs();
            case A::setNormalVelocity:
                return (float)p.getNormalVelocity();
            default:
                return (float)p.getAccentVelocity();
        }
    };

    for (const auto& c : cases)
    {
        // The action is cast to its integer so that the trace names each case by number and value.
        SCOPED_TRACE (std::to_string ((int)c.action) + " at " + std::to_string (c.value));
        TamborixAudioProcessor fresh;
        BlockRenderer freshRenderer (fresh);
        // Move every parameter away from the expected value first.
        fresh.setGlobalSwing (60.0f);
        fresh.setGlobalRandomness (50.0f);
        fresh.setGateMs (100.0f);
        ASSERT_TRUE (fresh.addBinding (controllerBinding (9, 1, c.action)));

        EXPECT_TRUE (
            freshRenderer.stopBlock (blockSize, midiBufferOf ({{controller (9, 1, c.value), 0}})).empty());
        EXPECT_NEAR (read (fresh, c.action), c.expected, 1.0e-4f);
        // In every case here, normal velocity stays below accent, including normal 127 giving 126
        // and accent 0 giving 2.
        EXPECT_LT (fresh.getNormalVelocity(), fresh.getAccentVelocity());
    }
}

TEST_F (MidiRouting, ContinuousControllersActOnEveryValueAndNotesOnVelocity)
{
    ASSERT_TRUE (processor.addBinding (controllerBinding (1, 74, MidiAction::setGateMs)));
    ASSERT_TRUE (processor.addBinding (noteBinding (1, 50, MidiAction::setGlobalSwing)));
    ParameterChangeCounter counter (processor);

    // All three values, including the repeated 0, count as changes, so continuous controllers have
    // no edge detection; the final 127 leaves the gate at 500 ms.
    route (midiBufferOf (
        {{controller (1, 74, 0), 0}, {controller (1, 74, 0), 1}, {controller (1, 74, 127), 2}}));
    EXPECT_EQ (counter.changes[ParameterIndex::gateMs], 3);
    EXPECT_FLOAT_EQ (processor.getGateMs(), 500.0f);

    // A note's velocity is its value: 127 gives 75 and 1 gives 50.2, and the note-off leaves swing
    // alone, so the counter shows two swing changes.
    route (noteOn (1, 50, 127));
    EXPECT_FLOAT_EQ (processor.getGlobalSwing(), 75.0f);
    route (noteOn (1, 50, 1));
    EXPECT_NEAR (processor.getGlobalSwing(), 50.2f, 1.0e-4f);
    route (noteOff (1, 50));
    EXPECT_NEAR (processor.getGlobalSwing(), 50.2f, 1.0e-4f);
    EXPECT_EQ (counter.changes[ParameterIndex::globalSwing], 2);
}

//==============================================================================
namespace
{
/** Everything a malformed event could disturb: the saved state (patterns,
    tracks with mute and solo, parameters, bindings, selection) and the
    selected track, which is not saved. */
struct ObservableState
{
    // Snapshots the processor when constructed, reading the selected track directly and everything
    // else through getStateInformation; two snapshots are equal only when the serialised bytes and
    // the track both match.
    explicit ObservableState (TamborixAudioProcessor& processor)
        : selectedTrack (processor.getSelectedTrack())
    {
        processor.getStateInformation (state);
    }

    bool operator== (const ObservableState&) const = default;

    juce::MemoryBlock state;
    int selectedTrack;
};
} // namespace

TEST_F (MidiRouting, EventsWithDataBytesOf0x80OrMorePassUntouchedAndChangeNothing)
{
    // Bound to what the bytes would mean if their top bit were masked away.
    ASSERT_TRUE (processor.addBinding (controllerBinding (16, 0xD4 & 0x7F, MidiAction::toggleMute, 2)));
    ASSERT_TRUE (processor.addBinding (noteBinding (16, 0xD5 & 0x7F, MidiAction::selectPattern, 9)));
    ASSERT_TRUE (processor.addBinding (controllerBinding (10, 0x85 & 0x7F, MidiAction::setGateMs)));
    ASSERT_TRUE (processor.addBinding (noteBinding (10, 0xC6 & 0x7F, MidiAction::toggleSolo, 1)));

    struct Case
    {
        const char* name;
        std::array<juce::uint8, 3> bytes;
    };

    // Each case is a complete three-byte event with a data byte of 0x80 or more, as a note or
    // controller number, a value or a velocity; several put the top bit over a number that a
    // binding or fixed route would otherwise answer.
    const Case cases[]{
        {"bound controller 212 on channel 16", {0xBF, 0xD4, 0x7F}},
        {"unbound controller 250 on channel 16", {0xBF, 0xFA, 0x7F}},
        {"bound controller 133 on channel 10", {0xB9, 0x85, 0x40}},
        {"controller value 255 on channel 16", {0xBF, 0x10, 0xFF}},
        {"bound note 213 on channel 16", {0x9F, 0xD5, 0x64}},
        {"note 140 on channel 16 (pattern note 12 with the top bit)", {0x9F, 0x8C, 0x64}},
        {"pattern note 12 with velocity 128 on channel 16", {0x9F, 0x0C, 0x80}},
        {"bound note 198 on channel 10", {0x99, 0xC6, 0x64}},
        {"note 164 on channel 10 (track note 36 with the top bit)", {0x99, 0xA4, 0x64}},
        {"track note 36 with velocity 200 on channel 10", {0x99, 0x24, 0xC8}},
        {"note-off 165 on channel 10", {0x89, 0xA5, 0x00}},
        {"note-off of pattern note 12 with velocity 255 on channel 16", {0x8F, 0x0C, 0xFF}},
    };

    // The bindings answer to the well-formed events they were made for.
    route (controller (16, 0xD4 & 0x7F, 127));
    // Confirms that the first binding works on its well-formed event, so any later silence is not
    // from a dead binding; track 2 stays muted for the rest of the test.
    ASSERT_TRUE (processor.isMuted (2));

    // The second pass arms learn for toggleStep on 3 before each case, checking that malformed
    // events are neither routed nor captured as a learn source.
    for (const auto armed : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (armed ? ", learn armed" : ""));
            if (armed)
                processor.armMidiLearn (static_cast<int> (MidiAction::toggleStep), 3);
            // Taken after arming, so arming itself lies outside the compared interval.
            const ObservableState before (processor);

            juce::MidiBuffer input;
            input.addEvent (c.bytes.data(), 3, 21);
            const auto output = route (input);

            EXPECT_EQ (output, (std::vector<RenderedEvent>{{21, c.bytes[0], c.bytes[1], c.bytes[2]}}));
            EXPECT_TRUE (ObservableState (processor) == before);

            // Nothing was captured: the armed learn has nothing to commit.
            EXPECT_FALSE (processor.commitMidiLearn());
        }
    }
}

TEST (MidiRoutingTransport, EveryRouteJudgesByTheBlockItArrivesIn)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool bindSelectTrack; // note 60 on channel 1 bound to selecting track 5
        int selectedTrack;
        int pattern; // the pattern the event picks, -1 none
        int previewNote;
    };

    // The bound note 60 selects track 5, whose note is 41 (36 + 5), hence that preview; channel 16
    // note 18 picks pattern 6.
    const Case cases[]{
        {"a track's note on channel 10", noteOn (10, 38), false, 2, -1, 38},
        {"a note bound to selecting a track", noteOn (1, 60), true, 5, -1, 41},
        {"a pattern note on channel 16", noteOn (16, 12 + 6), false, 0, 6, -1},
    };

    constexpr int blockSize = 256;
    // Mid-pattern, so that the "Next Pattern" mode keeps a choice queued.
    constexpr int64_t rollFrom = 6000 * 3 + 100;

    // When startsPlaying is true, the block before plays and the event arrives in a stopped block;
    // when false, the order is reversed, a stopped block followed by a playing one that carries
    // the event.
    for (const auto startsPlaying : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) +
                          (startsPlaying ? ", transport stops" : ", transport starts"));
            TamborixAudioProcessor processor;
            for (int t = 0; t < 8; ++t)
                processor.setTrackNote (t, 36 + t);
            processor.selectPattern (3);
            processor.clearPattern (3);
            if (c.bindSelectTrack)
            {
                ASSERT_TRUE (processor.addBinding (noteBinding (1, 60, MidiAction::selectTrack, 5)));
            }
            BlockRenderer renderer (processor);
            renderer.samplePosition = rollFrom;

            // The block before sets the transport's previous state.
            const auto input = midiBufferOf ({{c.message, 40}});
            std::vector<RenderedEvent> output;
            if (startsPlaying)
            {
                renderer.playBlock (blockSize);
                output = renderer.stopBlock (blockSize, input);
            }
            else
            {
                renderer.stopBlock (blockSize);
                output = renderer.playBlock (blockSize, 120.0, input);
            }

            // The event's own block is stopped exactly when the block before it played.
            const auto stoppedNow = startsPlaying;
            std::vector<RenderedEvent> expected;
            if (c.previewNote >= 0 && stoppedNow)
                expected.push_back ({renderer.samplePosition - blockSize, 0x99, c.previewNote, 100});
            EXPECT_EQ (output, expected);
            // The track is selected in both transport states.
            EXPECT_EQ (processor.getSelectedTrack(), c.selectedTrack);

            if (c.pattern >= 0)
            {
                EXPECT_EQ (processor.getSelectedPattern(), c.pattern);
                // Stopped, the choice takes over at once; playing, it waits for its point.
                EXPECT_EQ (processor.getPlayingPattern(), stoppedNow ? c.pattern : 3);
                // -1 reports that no pattern is queued.
                EXPECT_EQ (processor.getPendingPattern(), stoppedNow ? -1 : c.pattern);
            }
        }
    }
}
