/*
 * Tests the processor's model-editing calls by driving a fresh processor through setters and
 * checking getters. They also check how many host notifications each call makes, counted by
 * ParameterChangeCounter, and whether the MIDI map is flagged as modified. The helpers pack the
 * mute and solo state of the eight tracks into bit masks and mark a pattern as non-empty. The last
 * group uses a fixture that renders real blocks through BlockRenderer, because pattern switching
 * and previews depend on whether the previous block saw the transport playing.
 */
#include <gtest/gtest.h>

#include "engine/TamborixAudioProcessor.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/MidiInput.h"

namespace
{
// Dereferences the cast without a check, so the parameter at the given index must be an
// AudioParameterInt. Assigning through the returned reference writes the host value directly and
// goes around the processor's own setters.
juce::AudioParameterInt& intParameter (TamborixAudioProcessor& processor, int index)
{
    return *dynamic_cast<juce::AudioParameterInt*> (processor.getParameters()[index]);
}

// Bit t is set when track t is muted; for example, tracks 2 and 5 muted give 0x24.
uint32_t muteFlags (const TamborixAudioProcessor& processor)
{
    uint32_t flags = 0;
    for (int t = 0; t < 8; ++t)
        flags |= processor.isMuted (t) ? 1u << t : 0u;
    return flags;
}

// Same packing as muteFlags but for solo, so the expected masks in the mute/solo table can be
// written as hex literals.
uint32_t soloFlags (const TamborixAudioProcessor& processor)
{
    uint32_t flags = 0;
    for (int t = 0; t < 8; ++t)
        flags |= processor.isSoloed (t) ? 1u << t : 0u;
    return flags;
}

/** Gives a pattern one step so that it no longer counts as empty. */
void fillPattern (TamborixAudioProcessor& processor, int pattern)
{
    // Writes step mask 0x8000 (only step 15) with no accents on track 7. One set step bit is
    // enough, since the duplicate tests show that an accent-only pattern still counts as empty.
    processor.setPatternTrackMasks (pattern, 7, 0x8000, 0);
}
} // namespace

//==============================================================================
TEST (ModelOperations, ContinuousParametersClampSnapAndAlwaysNotifyTheHost)
{
    // Each case binds a setter and a getter by member pointer, plus the index of the parameter
    // whose notification counter must tick.
    struct Case
    {
        const char* name;
        void (TamborixAudioProcessor::*set) (float);
        float (TamborixAudioProcessor::*get)() const;
        int parameterIndex;
        float argument;
        float expected;
    };

    // Swing is held to 50..75 and snapped to 0.1 (62.34 reads back as 62.3). Randomness is held to
    // 0..100. Gate is held to 1..500 ms in whole milliseconds (40.4 reads back as 40).
    const Case cases[]{
        {"swing above", &TamborixAudioProcessor::setGlobalSwing, &TamborixAudioProcessor::getGlobalSwing, 0,
         80.0f, 75.0f},
        {"swing below", &TamborixAudioProcessor::setGlobalSwing, &TamborixAudioProcessor::getGlobalSwing, 0,
         10.0f, 50.0f},
        {"swing snaps to 0.1", &TamborixAudioProcessor::setGlobalSwing,
         &TamborixAudioProcessor::getGlobalSwing, 0, 62.34f, 62.3f},
        {"random below", &TamborixAudioProcessor::setGlobalRandomness,
         &TamborixAudioProcessor::getGlobalRandomness, 1, -5.0f, 0.0f},
        {"random above", &TamborixAudioProcessor::setGlobalRandomness,
         &TamborixAudioProcessor::getGlobalRandomness, 1, 150.0f, 100.0f},
        {"gate zero", &TamborixAudioProcessor::setGateMs, &TamborixAudioProcessor::getGateMs, 2, 0.0f, 1.0f},
        {"gate above", &TamborixAudioProcessor::setGateMs, &TamborixAudioProcessor::getGateMs, 2, 900.0f,
         500.0f},
        {"gate snaps to whole ms", &TamborixAudioProcessor::setGateMs, &TamborixAudioProcessor::getGateMs, 2,
         40.4f, 40.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TamborixAudioProcessor processor;
        // Attached before the first call, so the counter sees only the two calls below.
        ParameterChangeCounter counter (processor);

        (processor.*c.set) (c.argument);
        EXPECT_NEAR ((processor.*c.get)(), c.expected, 1.0e-4f);

        // The same value again still tells the host.
        (processor.*c.set) (c.argument);
        // Two calls give a count of 2 even though the second one stores the same value. A total of
        // 2 shows that no other parameter was reported.
        EXPECT_EQ (counter.changes[(size_t)c.parameterIndex], 2);
        EXPECT_EQ (counter.total(), 2);
    }
}

TEST (ModelOperations, VelocitySettersKeepNormalBelowAccent)
{
    // Checks that normal velocity always stays below accent velocity: normal is kept to 1..126 and
    // accent to 2..127, and whichever one is not being set moves by one to keep the gap.
    struct Case
    {
        const char* name;
        bool setsNormal;
        int argument;
        int normalBefore;
        int accentBefore;
        int normalAfter;
        int accentAfter;
    };

    // Worked rows: setting normal to 127 clamps it to 126 and the accent ends at 127. Setting
    // normal to 50 against an accent of 50 lifts the accent to 51. Setting accent to 0 clamps it
    // to 2 and lowers normal to 1.
    const Case cases[]{
        {"normal 127 clamps and raises accent", true, 127, 100, 120, 126, 127},
        {"normal 127 with accent already 127", true, 127, 100, 127, 126, 127},
        {"normal 0 clamps to 1", true, 0, 100, 127, 1, 127},
        {"normal equal to accent pushes it up", true, 50, 30, 50, 50, 51},
        {"normal above accent pushes it up", true, 50, 30, 40, 50, 51},
        {"normal below accent leaves it", true, 50, 30, 51, 50, 51},
        {"accent 0 clamps to 2 and lowers normal", false, 0, 100, 127, 1, 2},
        {"accent equal to normal pulls it down", false, 100, 100, 127, 99, 100},
        {"accent above normal leaves it", false, 101, 100, 127, 100, 101},
        {"accent 200 clamps to 127", false, 200, 100, 110, 100, 127},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TamborixAudioProcessor processor;
        // The host may store any pair; start from the one the case needs.
        intParameter (processor, ParameterIndex::normalVelocity) = c.normalBefore;
        intParameter (processor, ParameterIndex::accentVelocity) = c.accentBefore;

        if (c.setsNormal)
            processor.setNormalVelocity (c.argument);
        else
            processor.setAccentVelocity (c.argument);

        EXPECT_EQ (processor.getNormalVelocity(), c.normalAfter);
        EXPECT_EQ (processor.getAccentVelocity(), c.accentAfter);
    }
}

TEST (ModelOperations, VelocitySettersNotifyOnlyParametersThatChange)
{
    TamborixAudioProcessor processor;
    ParameterChangeCounter counter (processor);

    // The test expects these to already be the current values, so nothing is reported.
    processor.setNormalVelocity (100);
    processor.setAccentVelocity (127);
    EXPECT_EQ (counter.total(), 0);

    // 127 is clamped to 126, which is still below the accent of 127, so only the normal parameter
    // reports a change.
    processor.setNormalVelocity (127);
    EXPECT_EQ (counter.changes[ParameterIndex::normalVelocity], 1);
    EXPECT_EQ (counter.changes[ParameterIndex::accentVelocity], 0);

    // An accent of 126 equals the current normal of 126, so normal is pulled down to 125 and
    // reports a second change.
    processor.setAccentVelocity (126);
    EXPECT_EQ (counter.changes[ParameterIndex::normalVelocity], 2);
    EXPECT_EQ (counter.changes[ParameterIndex::accentVelocity], 1);
    EXPECT_EQ (processor.getNormalVelocity(), 125);
}

// The switch indices are 5 + 2t for swing and 6 + 2t for random; for example, track 3 swing is
// index 11 and track 7 random is index 20. Both switches start enabled, so one toggle turns them
// off.
TEST (ModelOperations, TrackSwitchesToggleAndNotify)
{
    TamborixAudioProcessor processor;
    ParameterChangeCounter counter (processor);

    processor.toggleTrackSwingEnabled (3);
    processor.toggleTrackRandomEnabled (7);
    EXPECT_FALSE (processor.isTrackSwingEnabled (3));
    EXPECT_FALSE (processor.isTrackRandomEnabled (7));
    EXPECT_TRUE (processor.isTrackSwingEnabled (2));
    EXPECT_EQ (counter.changes[5 + 2 * 3], 1);
    EXPECT_EQ (counter.changes[6 + 2 * 7], 1);

    processor.toggleTrackSwingEnabled (3);
    EXPECT_TRUE (processor.isTrackSwingEnabled (3));

    // Tracks 8 and -1 are ignored. The total of 3 counts only the two first toggles and the
    // re-toggle of track 3.
    processor.toggleTrackSwingEnabled (8);
    processor.toggleTrackRandomEnabled (-1);
    EXPECT_EQ (counter.total(), 3);
}

//==============================================================================
TEST (ModelOperations, TrackLengthAndNoteClamp)
{
    // Pairs of argument and stored value: track lengths clamp to 1..16 and notes clamp to 0..127.
    const std::pair<int, int> lengths[]{{-5, 1}, {0, 1}, {1, 1}, {16, 16}, {17, 16}, {1000, 16}};
    const std::pair<int, int> notes[]{{-3, 0}, {0, 0}, {127, 127}, {128, 127}, {200, 127}};

    TamborixAudioProcessor processor;
    for (const auto& [argument, stored] : lengths)
    {
        processor.setTrackLength (4, 2, argument);
        EXPECT_EQ (processor.getTrackLength (4, 2), stored) << argument;
    }
    for (const auto& [argument, stored] : notes)
    {
        processor.setTrackNote (6, argument);
        EXPECT_EQ (processor.getTrackNote (6), stored) << argument;
    }
}

// The map counts as modified only when a note or name actually changes. Names are compared after
// trimming, but the comparison is case-sensitive.
TEST (ModelOperations, NoteAndNameMarkTheMapModifiedOnlyWhenTheyChange)
{
    TamborixAudioProcessor processor;
    const auto note = processor.getTrackNote (1);
    const auto name = processor.getTrackName (1);

    processor.setTrackNote (1, note);
    // Leading and trailing spaces and the tab are trimmed away, so this stores the same name and
    // leaves the map unmodified.
    processor.setTrackName (1, "  " + name + "\t ");
    EXPECT_FALSE (processor.isMidiMapModified());
    EXPECT_EQ (processor.getTrackName (1), name);

    processor.setTrackName (1, name.toUpperCase());
    EXPECT_TRUE (processor.isMidiMapModified());
    EXPECT_EQ (processor.getTrackName (1), name.toUpperCase());

    TamborixAudioProcessor other;
    other.setTrackNote (1, other.getTrackNote (1) + 1);
    EXPECT_TRUE (other.isMidiMapModified());
}

// Track arguments get the raw bad value. Pattern arguments map 8 to 16, because 8 is a valid
// pattern index.
TEST (ModelOperations, InvalidIndicesAreIgnoredAndReadAsNeutral)
{
    TamborixAudioProcessor processor;
    const auto before = processor.getStepMask (0, 0);

    for (const auto bad : {-1, 8, 16, 1000})
    {
        SCOPED_TRACE (bad);
        processor.setStep (bad, 0, true);
        processor.setStep (0, bad < 8 ? bad : 16, true);
        processor.setAccent (bad, 1, true);
        processor.setSelectedTrack (bad);
        processor.selectPattern (bad < 8 ? bad : 16);
        processor.setTrackLength (bad < 8 ? bad : 16, 0, 3);
        processor.setTrackNote (bad, 50);
        processor.setTrackName (bad, "Nope");
        processor.toggleMute (bad);
        processor.toggleSolo (bad);
        processor.muteExclusive (bad);
        processor.soloExclusive (bad);
        processor.copyAccentsToAllTracks (bad);
        processor.clearPattern (bad < 8 ? bad : 16);

        EXPECT_FALSE (processor.getStep (bad, 0));
        EXPECT_FALSE (processor.getStep (0, bad < 8 ? bad : 16));
        EXPECT_FALSE (processor.getAccent (bad, 0));
        // Reads on invalid indices return neutral values: note 36, an empty name, false flags,
        // length 16, division 2 and zero masks.
        EXPECT_EQ (processor.getTrackNote (bad), 36);
        EXPECT_EQ (processor.getTrackName (bad), juce::String());
        EXPECT_FALSE (processor.isMuted (bad));
        EXPECT_FALSE (processor.isSoloed (bad));
        EXPECT_FALSE (processor.isTrackSwingEnabled (bad));
        EXPECT_FALSE (processor.isTrackRandomEnabled (bad));
        EXPECT_EQ (processor.duplicatePatternToNextEmpty (bad < 8 ? bad : 16), -1);
    }

    for (const auto bad : {-1, 16})
    {
        EXPECT_TRUE (processor.isPatternEmpty (bad));
        EXPECT_EQ (processor.getTrackLength (bad, 0), 16);
        EXPECT_EQ (processor.getTrackLength (0, bad), 16);
        EXPECT_EQ (processor.getPatternDivision (bad), 2);
        EXPECT_EQ (processor.getStepMask (bad, 0), 0u);
        EXPECT_EQ (processor.getAccentMask (0, bad), 0u);
    }

    // None of the rejected calls reached pattern 0, the selection or the mute and solo state.
    EXPECT_EQ (processor.getStepMask (0, 0), before);
    EXPECT_EQ (processor.getSelectedTrack(), 0);
    EXPECT_EQ (processor.getSelectedPattern(), 0);
    EXPECT_EQ (processor.getPlayingPattern(), 0);
    EXPECT_EQ (muteFlags (processor) | soloFlags (processor), 0u);
    EXPECT_FALSE (processor.isMidiMapModified());
}

//==============================================================================
TEST (ModelOperations, StepAndAccentEditsTouchOneBitOfTheSelectedPattern)
{
    TamborixAudioProcessor processor;
    // Before any block has run, the transport counts as stopped, so this switches straight to
    // pattern 5, and step and accent edits go to the selected pattern.
    processor.selectPattern (5);

    // Step 15 is bit 15 (0x8000) and accent 7 is bit 7 (0x80). Step 0 is set and then cleared
    // again, leaving only bit 15. Pattern 0 keeps its demo mask 0x1111, which is steps 0, 4, 8 and
    // 12.
    processor.setStep (3, 15, true);
    processor.setStep (3, 0, true);
    processor.setAccent (3, 7, true);
    processor.setStep (3, 0, false);

    EXPECT_EQ (processor.getStepMask (5, 3), 0x8000u);
    EXPECT_EQ (processor.getAccentMask (5, 3), 0x80u);
    EXPECT_TRUE (processor.getStep (3, 15));
    EXPECT_TRUE (processor.getAccent (3, 7));
    EXPECT_EQ (processor.getStepMask (0, 0), 0x1111u);
}

TEST (ModelOperations, WholeMaskWritersKeepSixteenBitsAndTheirTrack)
{
    TamborixAudioProcessor processor;
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345 and 0xFFFF0001 becomes 0x0001.
    processor.setPatternTrackMasks (2, 1, 0x12345u, 0xFFFF0001u);
    EXPECT_EQ (processor.getStepMask (2, 1), 0x2345u);
    EXPECT_EQ (processor.getAccentMask (2, 1), 0x0001u);

    processor.selectPattern (2);
    processor.setPatternTrackMasks (2, 4, 0x00FFu, 0x0F0Fu);
    // Copies track 4's accent mask across all eight tracks of the selected pattern 2. Step masks
    // and other patterns stay as they were.
    processor.copyAccentsToAllTracks (4);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (processor.getAccentMask (2, t), 0x0F0Fu) << t;
    EXPECT_EQ (processor.getStepMask (2, 1), 0x2345u);
    EXPECT_EQ (processor.getAccentMask (0, 0), 0u);
}

TEST (ModelOperations, ClearPatternRestoresAnInitialPattern)
{
    TamborixAudioProcessor processor;
    for (int t = 0; t < 8; ++t)
    {
        processor.setPatternTrackMasks (9, t, 0xFFFF, 0xAAAA);
        processor.setTrackLength (9, t, 3 + t);
    }
    processor.setPatternDivision (9, 4);

    // Clearing restores division 2, zero masks and length 16 on every track of pattern 9.
    processor.clearPattern (9);

    EXPECT_EQ (processor.getPatternDivision (9), 2);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (processor.getStepMask (9, t), 0u);
        EXPECT_EQ (processor.getAccentMask (9, t), 0u);
        EXPECT_EQ (processor.getTrackLength (9, t), 16);
    }
}

TEST (ModelOperations, CopyPatternCopiesEverythingButNotOntoItself)
{
    TamborixAudioProcessor processor;
    processor.setPatternTrackMasks (3, 6, 0x0F0F, 0x0003);
    processor.setTrackLength (3, 6, 12);
    processor.setPatternDivision (3, 1);

    // Copying a pattern onto itself and copying with an out-of-range index are all ignored.
    processor.copyPattern (3, 3);
    processor.copyPattern (3, 16);
    processor.copyPattern (-1, 3);
    EXPECT_EQ (processor.getStepMask (3, 6), 0x0F0Fu);

    // A copy carries the masks, the track lengths and the pattern division.
    processor.copyPattern (3, 11);
    EXPECT_EQ (processor.getStepMask (11, 6), 0x0F0Fu);
    EXPECT_EQ (processor.getAccentMask (11, 6), 0x0003u);
    EXPECT_EQ (processor.getTrackLength (11, 6), 12);
    EXPECT_EQ (processor.getPatternDivision (11), 1);
}

TEST (ModelOperations, DuplicateSearchesUpwardsAndWraps)
{
    TamborixAudioProcessor processor;
    // The search starts from 15 and wraps around: 15 is filled and 0 holds the demo. Pattern 1 has
    // accents only, so it counts as empty and is chosen, and its old accents are overwritten.
    processor.setPatternTrackMasks (14, 0, 0x0101, 0x0100);
    processor.setTrackLength (14, 0, 7);
    processor.setPatternDivision (14, 3);

    // 15 is taken; an accent-only pattern counts as empty.
    fillPattern (processor, 15);
    processor.setPatternTrackMasks (1, 2, 0, 0xFFFF);

    EXPECT_EQ (processor.duplicatePatternToNextEmpty (14), 1);
    EXPECT_EQ (processor.getStepMask (1, 0), 0x0101u);
    EXPECT_EQ (processor.getAccentMask (1, 0), 0x0100u);
    EXPECT_EQ (processor.getAccentMask (1, 2), 0u);
    EXPECT_EQ (processor.getTrackLength (1, 0), 7);
    EXPECT_EQ (processor.getPatternDivision (1), 3);

    // Pattern 0 holds the demo steps, so the next copy lands on 2.
    EXPECT_EQ (processor.duplicatePatternToNextEmpty (14), 2);
}

TEST (ModelOperations, DuplicateIntoAFullBankChangesNothing)
{
    TamborixAudioProcessor processor;
    // Patterns 1..15 get a step and pattern 0 has the demo, so no slot is empty.
    for (int p = 1; p < 16; ++p)
        fillPattern (processor, p);
    // Gives the source a track-3 step so the check below can detect whether it was copied anywhere
    // else.
    processor.setPatternTrackMasks (14, 3, 0x0001, 0);

    // The source itself is never a candidate, even when it is the only empty one.
    TamborixAudioProcessor emptySource;
    // Pattern 6 is the only empty slot, and it is also the source.
    for (int p = 0; p < 16; ++p)
        if (p != 6)
            fillPattern (emptySource, p);

    EXPECT_EQ (processor.duplicatePatternToNextEmpty (14), -1);
    for (int p = 0; p < 16; ++p)
    {
        if (p != 14)
        {
            EXPECT_EQ (processor.getStepMask (p, 3), 0u) << p;
        }
    }

    EXPECT_EQ (emptySource.duplicatePatternToNextEmpty (6), -1);
}

//==============================================================================
TEST (ModelOperations, MuteAndSoloToggleAndExclusiveForms)
{
    // Each case names the operation under test, the flag reader, the toggle used to build the
    // starting state, the starting mask, the track and the expected mask.
    struct Case
    {
        const char* name;
        void (TamborixAudioProcessor::*operation) (int);
        uint32_t (*flags) (const TamborixAudioProcessor&);
        void (TamborixAudioProcessor::*toggle) (int);
        uint32_t before;
        int track;
        uint32_t after;
    };

    using P = TamborixAudioProcessor;
    // Exclusive on a track that is already muted mutes every other track and unmutes this one
    // (0xFB). On an unmuted track it leaves only that track muted (0x04). Solo exclusive on a
    // soloed track clears every solo; on an unsoloed track it leaves only that track soloed.
    const Case cases[]{
        {"toggle mute on", &P::toggleMute, muteFlags, &P::toggleMute, 0x00, 2, 0x04},
        {"toggle mute off", &P::toggleMute, muteFlags, &P::toggleMute, 0x24, 2, 0x20},
        {"mute exclusive from none", &P::muteExclusive, muteFlags, &P::toggleMute, 0x00, 2, 0x04},
        {"mute exclusive on the muted track", &P::muteExclusive, muteFlags, &P::toggleMute, 0x04, 2, 0xFB},
        {"mute exclusive with others muted too", &P::muteExclusive, muteFlags, &P::toggleMute, 0x24, 2, 0xFB},
        {"mute exclusive on an unmuted track", &P::muteExclusive, muteFlags, &P::toggleMute, 0x20, 2, 0x04},
        {"toggle solo", &P::toggleSolo, soloFlags, &P::toggleSolo, 0x01, 3, 0x09},
        {"solo exclusive from none", &P::soloExclusive, soloFlags, &P::toggleSolo, 0x00, 3, 0x08},
        {"solo exclusive on the soloed track", &P::soloExclusive, soloFlags, &P::toggleSolo, 0x08, 3, 0x00},
        {"solo exclusive with others soloed", &P::soloExclusive, soloFlags, &P::toggleSolo, 0x48, 3, 0x00},
        {"solo exclusive on an unsoloed track", &P::soloExclusive, soloFlags, &P::toggleSolo, 0x40, 3, 0x08},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TamborixAudioProcessor processor;
        for (int t = 0; t < 8; ++t)
            if ((c.before >> t) & 1u)
                (processor.*c.toggle) (t);
        // Stops the case if the toggles did not produce the starting mask.
        ASSERT_EQ (c.flags (processor), c.before);

        (processor.*c.operation) (c.track);
        EXPECT_EQ (c.flags (processor), c.after);
    }
}

//==============================================================================
/** Pattern choice and previews depend on whether the last block saw the
    transport playing, so these run real blocks through the processor. */
class TransportDependentOperations : public ::testing::Test
{
protected:
    // Tracks 0..7 get notes 36..43, so the preview track plays note 41.
    TransportDependentOperations()
    {
        for (int t = 0; t < 8; ++t)
            processor.setTrackNote (t, 36 + t);
    }

    static constexpr int previewTrack = 5; // empty in every pattern: only a preview sounds
    static constexpr int previewNote = 41;

    // Looks for a note-on on MIDI channel 10 (status 0x99) at the given sample, for note 41 at
    // velocity 100.
    static bool hasPreviewNoteOn (const std::vector<RenderedEvent>& events, int64_t atSample)
    {
        return std::find (events.begin(), events.end(), RenderedEvent{atSample, 0x99, previewNote, 100}) !=
               events.end();
    }

    TamborixAudioProcessor processor;
    // Declared after the processor, so it is built after the processor it takes by reference.
    BlockRenderer renderer{processor};
};

TEST_F (TransportDependentOperations, BeforeAnyBlockTheTransportCountsAsStopped)
{
    // With no block rendered yet, selection switches at once, nothing is pending (-1) and a
    // preview is accepted.
    EXPECT_FALSE (processor.isHostPlaying());
    processor.selectPattern (4);
    EXPECT_EQ (processor.getPlayingPattern(), 4);
    EXPECT_EQ (processor.getPendingPattern(), -1);
    EXPECT_TRUE (processor.requestPreview (previewTrack));
}

TEST_F (TransportDependentOperations, SelectPatternQueuesWhilePlayingAndSwitchesWhileStopped)
{
    // A playing block makes later selections queue. The last selection, 9, replaces 7 as the
    // pending pattern while 0 keeps playing.
    renderer.playBlock (256);
    ASSERT_TRUE (processor.isHostPlaying());

    processor.selectPattern (7);
    processor.selectPattern (9);
    EXPECT_EQ (processor.getSelectedPattern(), 9);
    EXPECT_EQ (processor.getPlayingPattern(), 0);
    EXPECT_EQ (processor.getPendingPattern(), 9);

    // A stopped block applies the pending pattern; after that, each selection takes effect at
    // once.
    renderer.stopBlock (256);
    ASSERT_FALSE (processor.isHostPlaying());
    EXPECT_EQ (processor.getPlayingPattern(), 9);

    processor.selectPattern (2);
    EXPECT_EQ (processor.getPlayingPattern(), 2);
    EXPECT_EQ (processor.getPendingPattern(), -1);
    processor.selectPattern (3);
    EXPECT_EQ (processor.getSelectedPattern(), 3);
    EXPECT_EQ (processor.getPlayingPattern(), 3);
}

TEST_F (TransportDependentOperations, PreviewIsRefusedWhilePlayingUnlessEnabled)
{
    // While playing, a preview is refused, even for an invalid track. The next block, starting at
    // sample 256, has no preview note.
    renderer.playBlock (256);

    EXPECT_FALSE (processor.requestPreview (previewTrack));
    // The refusal comes before the index test: a bad track is refused too.
    EXPECT_FALSE (processor.requestPreview (9));
    EXPECT_FALSE (hasPreviewNoteOn (renderer.playBlock (256), 256));

    // With the flag on, the preview sounds at the start of the next block, which is sample 512
    // after two 256-sample blocks.
    processor.enablePreviewDuringPlayback.exchange (true);
    EXPECT_TRUE (processor.requestPreview (previewTrack));
    EXPECT_TRUE (hasPreviewNoteOn (renderer.playBlock (256), 512));
}

TEST_F (TransportDependentOperations, PreviewWhileStoppedPlaysAtTheStartOfTheNextBlock)
{
    // While stopped, the invalid requests return true but keep track 5 queued, and its note lands
    // at 256, the start of the next block.
    renderer.stopBlock (256);

    EXPECT_TRUE (processor.requestPreview (previewTrack));
    // An invalid track is accepted but replaces nothing that is queued.
    EXPECT_TRUE (processor.requestPreview (9));
    EXPECT_TRUE (processor.requestPreview (-1));
    EXPECT_TRUE (hasPreviewNoteOn (renderer.stopBlock (256), 256));

    // An invalid track queued on its own produces no note-ons at all.
    EXPECT_TRUE (processor.requestPreview (9));
    EXPECT_TRUE (noteOnsOf (renderer.stopBlock (256)).empty());
}
