/*
 * Drives the plugin editor through its refresh paths and checks what its widgets show, what each
 * timer tick repaints and what ends up on screen. The processor is changed directly, through
 * host-style parameter writes, through MIDI rendered by a BlockRenderer, or through clicks on a
 * headless window. Then an update method or a tick brings the editor up to date. Three fixtures
 * build on one another. EditorRefresh opens the editor. EditorRepaints adds a window that records
 * the areas each tick asks to repaint. EditorVelocityMeters keeps a zoomed screen image that only
 * those areas redraw, so a missed repaint leaves stale pixels. Table-driven cases run through
 * parameterised suites named after each case.
 */
#include "tests/editor/EditorFixture.h"
#include "tests/support/AllocationCounting.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/MidiInput.h"
#include "themes/ThemeFiles.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The fixed help text that starts every track pad's tooltip; binding lines, one per line, are
// appended after it.
const juce::String padHelp =
    "Left-click: Select and preview\nRight-click: Track options\n\n"
    "SW: Toggle track affected by global swing\nRN: Toggle track affected by global randomise\n"
    "M: Toggle track mute\nS: Toggle track solo\n"
    "Ctrl-click M or Middle-click: Toggle exclusive mute\nCtrl-click S or Middle-click: Toggle exclusive "
    "solo";

// At 120 bpm and 48 kHz a sixteenth lasts 6000 samples.
constexpr int samplesPerSixteenth = 6000;

/** Moves a parameter as the host does, by its normalised value. */
void setFromHost (TamborixAudioProcessor& processor, const juce::String& id, float normalised)
{
    // Searches every parameter by ID and returns on the first match, so only one parameter is ever
    // set.
    for (auto* candidate : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (ranged->getParameterID() == id)
                return ranged->setValueNotifyingHost (normalised);
    // Reached only when no ranged parameter has the ID; it records a non-fatal failure and sets
    // nothing.
    ADD_FAILURE() << "no parameter " << id;
}
} // namespace

// Base fixture: each test starts with the editor already open on the fixture's processor.
class EditorRefresh : public EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    /** Rolls the transport into the middle of the given sixteenth. */
    void playInto (int sixteenth)
    {
        // For example, playInto (3) rolls to 3 * 6000 + 3000 = 21000 samples. That lands halfway
        // through the fourth sixteenth, away from either step boundary.
        renderer.playUntil (static_cast<int64_t> (sixteenth) * samplesPerSixteenth + samplesPerSixteenth / 2,
                            500);
    }

    // Looks up a parameter by ID so that a test can convert a plain value with convertTo0to1
    // before writing it as the host would.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        for (auto* candidate : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
                if (ranged->getParameterID() == id)
                    return *ranged;
        // After recording the failure, the first parameter is returned only so that the caller
        // still gets a reference.
        ADD_FAILURE() << "no parameter " << id;
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[0]);
    }

    // Short accessor; every test reads the editor's widgets and calls its update methods through
    // it.
    TamborixAudioProcessorEditor& ed() { return *editor; }

    // Renders audio blocks through the same processor, which moves the transport and feeds MIDI
    // in.
    BlockRenderer renderer{processor};
};

//==============================================================================
TEST_F (EditorRefresh, PadsShowEachTracksStateAndWhetherItIsSilenced)
{
    // Pattern 3 becomes the selected pattern, so the pads read their masks and lengths from it
    // rather than from the demo pattern 0.
    processor.selectPattern (3);
    processor.setPatternTrackMasks (3, 6, 0b1011u, 0u);
    processor.setTrackLength (3, 6, 5);
    processor.setSelectedTrack (2);
    // One mute and two solos: track 1 is silenced twice over, and tracks 5 and 6 are the only ones
    // left audible.
    processor.toggleMute (1);
    processor.toggleSolo (5);
    processor.toggleSolo (6);
    // Note 27 is nine semitones below note 36, which names C2, so the pad labels it D#1.
    processor.setTrackNote (3, 27);
    processor.setTrackName (0, "Boom");
    processor.toggleTrackSwingEnabled (4);
    processor.toggleTrackRandomEnabled (7);

    // Called directly rather than through a tick, so only the pads are refreshed.
    ed().updateTrackPads();

    const auto& pads = ed().trackPads;
    EXPECT_EQ (pads[6].stepMask, 0b1011u);
    EXPECT_EQ (pads[6].numSteps, 5);
    EXPECT_EQ (pads[0].stepMask, 0u); // the demo pattern is not the selected one
    EXPECT_EQ (pads[0].trackName, "Boom");
    EXPECT_EQ (pads[3].noteLabel, "D#1");
    EXPECT_EQ (pads[0].noteLabel, "C2");

    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE (t);
        const auto& pad = pads[(size_t)t];
        EXPECT_EQ (pad.isSelected, t == 2);
        EXPECT_EQ (pad.isMuted, t == 1);
        EXPECT_EQ (pad.isSoloed, t == 5 || t == 6);
        // Muted, or another track soloed.
        EXPECT_EQ (pad.isSilenced, t != 5 && t != 6);
        // Swing and randomise start enabled on every track; one toggle each turns them off on
        // tracks 4 and 7 only.
        EXPECT_EQ (pad.isSwingEnabled, t != 4);
        EXPECT_EQ (pad.isRandomEnabled, t != 7);
        // The transport is stopped, so no pad marks a playing step.
        EXPECT_EQ (pad.playingStep, -1);
        EXPECT_TRUE (pad.showSteps);
    }
}

TEST_F (EditorRefresh, PadTooltipsListTheTracksBindingsInAFixedOrder)
{
    // Added out of order: the tooltip lists Select before Solo all the same.
    processor.addBinding (controllerBinding (1, 20, MidiAction::toggleSolo, 2));
    // Channel 10 and note 36 read as "Ch 10 C2 (36)", while a controller binding reads as "CC"
    // with its number.
    processor.addBinding (noteBinding (10, 36, MidiAction::selectTrack, 2));
    processor.addBinding (controllerBinding (3, 7, MidiAction::toggleRandomness, 2));
    // A binding on track 4 only; track 0 has none, so its tooltip is the help text alone.
    processor.addBinding (noteBinding (2, 60, MidiAction::toggleMute, 4));

    ed().updateTrackPads();

    EXPECT_EQ (ed().trackPads[2].getTooltip(),
               padHelp + "\nSelect: Ch 10 C2 (36)\nSolo: Ch 1 CC 20\nRandom: Ch 3 CC 7");
    EXPECT_EQ (ed().trackPads[4].getTooltip(), padHelp + "\nMute: Ch 2 C4 (60)");
    EXPECT_EQ (ed().trackPads[0].getTooltip(), padHelp);
}

namespace
{
/** A change to the bindings behind the editor's back, and the binding lines
    that the tooltips of tracks 2 and 3 list after the next tick. */
struct PadBindingCase
{
    // Used as the test name suffix and by PrintTo.
    const char* name;
    // Runs between the two ticks, behind the editor's back.
    std::function<void (TamborixAudioProcessor&)> change;
    juce::String track2Lines;
    // Defaults to empty, so in most cases track 3's tooltip must be the bare help text.
    juce::String track3Lines = {};
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo (const PadBindingCase& bindingCase, std::ostream* stream)
{
    *stream << bindingCase.name;
}

// Track 2 starts with Mute on CC 20 of channel 1 and Solo on note 36 of channel 10.
const PadBindingCase padBindingCases[] = {
    {"Unchanged", [] (auto&) {}, "\nMute: Ch 1 CC 20\nSolo: Ch 10 C2 (36)"},
    {"Added", [] (auto& p) { p.addBinding (noteBinding (3, 40, MidiAction::selectTrack, 2)); },
     "\nSelect: Ch 3 E2 (40)\nMute: Ch 1 CC 20\nSolo: Ch 10 C2 (36)"},
    {"Removed", [] (auto& p) { p.removeBindings (static_cast<int> (MidiAction::toggleMute), 2); },
     "\nSolo: Ch 10 C2 (36)"},
    {"AllRemoved",
     [] (auto& p)
     {
         p.removeBindings (static_cast<int> (MidiAction::toggleMute), 2);
         p.removeBindings (static_cast<int> (MidiAction::toggleSolo), 2);
     },
     ""},
    {"OtherChannel",
     [] (auto& p)
     {
         p.removeBindings (static_cast<int> (MidiAction::toggleMute), 2);
         p.addBinding (controllerBinding (2, 20, MidiAction::toggleMute, 2));
     },
     "\nMute: Ch 2 CC 20\nSolo: Ch 10 C2 (36)"},
    // The same number on the same channel, now a note instead of a controller.
    {"NoteInsteadOfController",
     [] (auto& p)
     {
         p.removeBindings (static_cast<int> (MidiAction::toggleMute), 2);
         p.addBinding (noteBinding (1, 20, MidiAction::toggleMute, 2));
     },
     "\nMute: Ch 1 G#0 (20)\nSolo: Ch 10 C2 (36)"},
    {"OtherTrack", [] (auto& p) { p.addBinding (controllerBinding (1, 21, MidiAction::toggleMute, 3)); },
     "\nMute: Ch 1 CC 20\nSolo: Ch 10 C2 (36)", "\nMute: Ch 1 CC 21"},
};
} // namespace

// Combines the refresh fixture with a PadBindingCase parameter.
class EditorRefreshPadBindings : public EditorRefresh, public ::testing::WithParamInterface<PadBindingCase>
{
};

TEST_P (EditorRefreshPadBindings, ATickShowsThePadsBindingsAsTheyAreNow)
{
    // Track 2's starting bindings, matching the comment on the case table.
    processor.addBinding (controllerBinding (1, 20, MidiAction::toggleMute, 2));
    processor.addBinding (noteBinding (10, 36, MidiAction::toggleSolo, 2));
    // The first tick shows the starting bindings, so any later difference must come from the
    // second tick alone.
    tick (ed());
    ASSERT_EQ (ed().trackPads[2].getTooltip(), padHelp + "\nMute: Ch 1 CC 20\nSolo: Ch 10 C2 (36)");

    GetParam().change (processor);
    tick (ed());

    // In "AllRemoved" the expected lines are empty, so a pad with no bindings left falls back to
    // the help text.
    EXPECT_EQ (ed().trackPads[2].getTooltip(), padHelp + GetParam().track2Lines);
    EXPECT_EQ (ed().trackPads[3].getTooltip(), padHelp + GetParam().track3Lines);
}

// The lambda names each instance after its case, for example
// Changes/EditorRefreshPadBindings.ATickShowsThePadsBindingsAsTheyAreNow/Removed.
INSTANTIATE_TEST_SUITE_P (Changes, EditorRefreshPadBindings, ::testing::ValuesIn (padBindingCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorRefresh, APadPaintsANameOfAnyLengthAtTheCostOfWhatItShowsAndKeepsTheNameWhole)
{
    // The allocation counter only works in such builds, so elsewhere the test is skipped rather
    // than failed.
    if (!TAMBORIX_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted only with glibc and without a sanitizer";

    // Both far longer than a pad shows; the second as long as a restored state
    // may make a name.
    const auto longName = juce::String::repeatedString ("Kick ", 40) + "Kick";
    // 2^18 repetitions of a five-character word plus four characters: 1,310,724 characters. The
    // long name is 204.
    const auto hugeName = juce::String::repeatedString ("Kick ", 1 << 18) + "Kick";
    // Kept as a reference, so after each paint it reads the same pad's current bounds and name.
    const auto& pad = ed().trackPads[0];

    /** The window painted with the first track so named: its pad, and what the paint allocated. */
    const auto paintWith = [&] (const juce::String& name)
    {
        processor.setTrackName (0, name);
        tick (ed());
        // A first, uncounted render absorbs one-off allocations, so the counted second render
        // measures a repeat paint only.
        componentTesting::render (ed(), 1.0f);
        ScopedAllocationCount counter;
        const auto window = componentTesting::render (ed(), 1.0f);
        const auto bytes = counter.bytes();
        // Only the pad's rectangle is cut from the window image, so the two names' pictures can be
        // compared pixel by pixel.
        return std::make_pair (window.getClippedImage (pad.getBoundsInParent()), bytes);
    };

    const auto [longPad, longBytes] = paintWith (longName);
    const auto [hugePad, hugeBytes] = paintWith (hugeName);

    // The huge name is over a megabyte of text. Allowing only 16 KiB more than the long name's
    // paint means that painting does not copy or lay out the whole name.
    EXPECT_LT (hugeBytes, longBytes + 16 * 1024) << "the paint allocated " << hugeBytes << " bytes";
    // Both names overflow the pad, so the pad must look identical whatever the length.
    for (int y = 0; y < longPad.getHeight(); ++y)
        for (int x = 0; x < longPad.getWidth(); ++x)
            ASSERT_EQ (hugePad.getPixelAt (x, y), longPad.getPixelAt (x, y)) << x << ", " << y;
    // Painting truncates only what is shown; the model and the pad still hold the full string.
    EXPECT_EQ (processor.getTrackName (0), hugeName);
    EXPECT_EQ (pad.trackName, hugeName);
}

TEST_F (EditorRefresh, StepButtonsShowTheSelectedPatternsTrack)
{
    processor.selectPattern (2);
    processor.setSelectedTrack (3);
    // Step mask 0b1001'0101 sets steps 0, 2, 4 and 7; accent mask 0b0100 sets step 2.
    processor.setPatternTrackMasks (2, 3, 0b1001'0101u, 0b0100u);
    // With a length of 5, only buttons 0 to 4 are active, while the toggle state still follows the
    // mask beyond the length (step 7).
    processor.setTrackLength (2, 3, 5);

    ed().updateStepButtons();

    for (size_t i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        const auto& button = ed().stepButtons[i];
        EXPECT_EQ (button.isActive, i < 5);
        EXPECT_EQ (button.getToggleState(), i == 0 || i == 2 || i == 4 || i == 7);
        EXPECT_EQ (button.isAccented, i == 2);
        EXPECT_FALSE (button.isPlaying);
    }
}

TEST_F (EditorRefresh, WhilePlayingPadsShowThePlayingPatternAndButtonsTheSelectedOne)
{
    // Pattern 0, track 1 gets all 16 steps, so the pad's mask is recognisable while pattern 0
    // plays.
    processor.setPatternTrackMasks (0, 1, 0xffffu, 0u);
    playInto (3);
    // Chosen while playing: waits for its turn, but is what the buttons edit.
    processor.selectPattern (5);
    // The selected pattern 5 is otherwise empty, so the step buttons show all steps off but the
    // first five active.
    processor.setTrackLength (5, 1, 5);
    processor.setSelectedTrack (1);
    // Guards the premise: selecting while playing only queues pattern 5; pattern 0 keeps playing.
    ASSERT_EQ (processor.getPlayingPattern(), 0);

    ed().updateTrackPads();
    ed().updateStepButtons();
    ed().updatePatternButtons();

    EXPECT_EQ (ed().trackPads[1].stepMask, 0xffffu);
    // Sixteenth 3 of the running transport; the pads follow the playing pattern.
    EXPECT_EQ (ed().trackPads[1].playingStep, 3);
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_FALSE (ed().stepButtons[i].getToggleState()) << i;
        EXPECT_EQ (ed().stepButtons[i].isActive, i < 5) << i;
        // The selected track's step in the playing pattern.
        EXPECT_EQ (ed().stepButtons[i].isPlaying, i == 3) << i;
    }
    EXPECT_TRUE (ed().patternButtons[0].isPlaying);
    // Pattern 5 is both selected and queued, while pattern 0 is only playing.
    EXPECT_TRUE (ed().patternButtons[5].isSelected);
    EXPECT_TRUE (ed().patternButtons[5].isQueued);
    EXPECT_FALSE (ed().patternButtons[0].isSelected);

    // Stopping lets the queued pattern take over, so pads switch from pattern 0 to pattern 5.
    renderer.stopBlock (500);
    ed().updateTrackPads();
    ed().updateStepButtons();

    EXPECT_EQ (ed().trackPads[1].playingStep, -1);
    EXPECT_EQ (ed().trackPads[1].stepMask, 0u); // now the selected pattern
    for (const auto& button : ed().stepButtons)
        EXPECT_FALSE (button.isPlaying);
}

TEST_F (EditorRefresh, PatternButtonsCountStepsNotAccentsAsContent)
{
    // Pattern 7 has accents on track 2 but no steps, which does not count as content.
    processor.setPatternTrackMasks (7, 2, 0u, 0xffu);
    // A single step, the last of the 16 (0x8000), is enough for pattern 9 to count.
    processor.setPatternTrackMasks (9, 7, 0x8000u, 0u);

    ed().updatePatternButtons();

    EXPECT_TRUE (ed().patternButtons[0].hasContent); // the demo pattern
    EXPECT_FALSE (ed().patternButtons[7].hasContent);
    EXPECT_TRUE (ed().patternButtons[9].hasContent);
    EXPECT_FALSE (ed().patternButtons[1].hasContent);
}

TEST_F (EditorRefresh, PatternTooltipsNameTheFixedNoteOrTheLearnedSource)
{
    // Pattern index 2 shows as "Pattern 3": the tooltips number patterns from 1.
    processor.addBinding (controllerBinding (1, 20, MidiAction::selectPattern, 2));
    processor.addBinding (noteBinding (1, 36, MidiAction::selectPattern, 3));

    ed().updatePatternTooltips();

    // Unlearned patterns show their fixed note on channel 16, one semitone apart: pattern 1 is
    // note 12 and pattern 16 is note 27.
    EXPECT_EQ (ed().patternButtons[0].getTooltip(), "Pattern 1\nMIDI Ch 16 : C0 (12)");
    EXPECT_EQ (ed().patternButtons[15].getTooltip(), "Pattern 16\nMIDI Ch 16 : D#1 (27)");
    EXPECT_EQ (ed().patternButtons[2].getTooltip(), "Pattern 3\nMIDI Ch 1 : CC 20 [Learned]");
    EXPECT_EQ (ed().patternButtons[3].getTooltip(), "Pattern 4\nMIDI Ch 1 : C2 (36) [Learned]");
}

TEST_F (EditorRefresh, DivisionKnobAndLabelFollowTheSelectedPattern)
{
    // Indexed by division code 0 to 4.
    const char* labels[] = {"DIV 1/8", "DIV 1/8T", "DIV 1/16", "DIV 1/16T", "DIV 1/32"};
    processor.selectPattern (6);

    // Runs from 4 down to 0, so the last good label is "DIV 1/8" while the knob later sits at 4.
    // The damaged code can then be shown to leave the label but not the knob.
    for (int code = 4; code >= 0; --code)
    {
        processor.setPatternDivision (6, code);
        ed().updateDivisionLabel();
        EXPECT_EQ (ed().divisionKnob.getValue(), code);
        EXPECT_EQ (ed().divisionLabel.getText(), labels[code]);
    }

    // A code without a name (from a damaged state) leaves the label as it was.
    processor.setPatternDivision (6, 9);
    // Guards the premise that the processor stores the out-of-range code as is.
    ASSERT_EQ (processor.getPatternDivision (6), 9);
    ed().updateDivisionLabel();
    EXPECT_EQ (ed().divisionLabel.getText(), "DIV 1/8");
    EXPECT_EQ (ed().divisionKnob.getValue(), 4.0); // the knob stops at its end
}

TEST_F (EditorRefresh, ValueLabelsRoundTheParameters)
{
    // Swing is set the way the host would, through its normalised value, to check the display path
    // from the parameter.
    parameter ("globalSwing").setValueNotifyingHost (parameter ("globalSwing").convertTo0to1 (62.4f));
    processor.setGlobalRandomness (37.0f);
    processor.setGateMs (40.0f);
    processor.setNormalVelocity (90);
    processor.setAccentVelocity (110);

    // Counts knob callbacks; the refresh must set knob values without notifying, or it would write
    // them back to the processor.
    int notifications = 0;
    for (auto* knob :
         {static_cast<juce::Slider*> (&ed().swingKnob), static_cast<juce::Slider*> (&ed().randomKnob),
          static_cast<juce::Slider*> (&ed().gateKnob), static_cast<juce::Slider*> (&ed().normalVelocityKnob),
          static_cast<juce::Slider*> (&ed().accentVelocityKnob)})
        knob->onValueChange = [&notifications] { ++notifications; };

    // Refreshes the knobs and value labels only, without a tick.
    ed().refreshControlDisplays();

    EXPECT_EQ (ed().swingLabel.getText(), "SWING 62%");
    // The knob rounds too: 62.4 shows as 62.
    EXPECT_EQ (ed().swingKnob.getValue(), 62.0);
    EXPECT_EQ (ed().randomLabel.getText(), "RANDOM 37%");
    EXPECT_EQ (ed().gateLabel.getText(), "GATE 40ms");
    EXPECT_EQ (ed().gateKnob.getValue(), 40.0);
    EXPECT_EQ (ed().normalVelocityKnob.getValue(), 90.0);
    EXPECT_EQ (ed().accentVelocityKnob.getValue(), 110.0);
    EXPECT_EQ (notifications, 0);
}

namespace
{
/** A value label and the text each tick shows as its parameter moves through values. */
struct ValueLabelCase
{
    // Used as the test name suffix and by PrintTo.
    const char* name;
    std::function<void (TamborixAudioProcessor&, float)> setValue;
    // Pointer to the editor member that shows this value, so one test body reads any of the
    // labels.
    juce::Label TamborixAudioProcessorEditor::*label;
    // Applied in order; each value is followed by one tick and a check of the label text.
    std::vector<std::pair<float, const char*>> valuesAndTexts;
};

void PrintTo (const ValueLabelCase& labelCase, std::ostream* stream)
{
    *stream << labelCase.name;
}

// Swing and randomness move in tenths, the labels in whole percent; the gate moves in whole ms.
const ValueLabelCase valueLabelCases[] = {
    {"Swing",
     [] (auto& p, float v) { p.setGlobalSwing (v); },
     &TamborixAudioProcessorEditor::swingLabel,
     {{62.0f, "SWING 62%"}, {62.4f, "SWING 62%"}, {62.6f, "SWING 63%"}, {62.0f, "SWING 62%"}}},
    {"Randomness",
     [] (auto& p, float v) { p.setGlobalRandomness (v); },
     &TamborixAudioProcessorEditor::randomLabel,
     {{37.0f, "RANDOM 37%"}, {37.4f, "RANDOM 37%"}, {37.6f, "RANDOM 38%"}, {0.0f, "RANDOM 0%"}}},
    {"Gate",
     [] (auto& p, float v) { p.setGateMs (v); },
     &TamborixAudioProcessorEditor::gateLabel,
     {{40.0f, "GATE 40ms"}, {41.0f, "GATE 41ms"}, {41.0f, "GATE 41ms"}, {40.0f, "GATE 40ms"}}},
};
} // namespace

// Combines the refresh fixture with a ValueLabelCase parameter.
class EditorRefreshValueLabels : public EditorRefresh, public ::testing::WithParamInterface<ValueLabelCase>
{
};

TEST_P (EditorRefreshValueLabels, EachTickShowsTheRoundedValueAsItIsNow)
{
    // Repeated values (62 again, 41 twice) check that a label is rewritten after a return and
    // stays put when nothing moves.
    for (const auto& [value, text] : GetParam().valuesAndTexts)
    {
        SCOPED_TRACE (value);
        GetParam().setValue (processor, value);
        tick (ed());
        // Dereferences the member pointer on the editor to reach the case's label.
        EXPECT_EQ ((ed().*GetParam().label).getText(), text);
    }
}

INSTANTIATE_TEST_SUITE_P (Labels, EditorRefreshValueLabels, ::testing::ValuesIn (valueLabelCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorRefresh, ADivisionLabelKeptThroughADamagedCodeFollowsTheNextGoodOne)
{
    // The label first shows code 4.
    processor.setPatternDivision (0, 4);
    tick (ed());
    // The damaged code 9 keeps "DIV 1/32", as the assertion confirms.
    processor.setPatternDivision (0, 9);
    tick (ed());
    ASSERT_EQ (ed().divisionLabel.getText(), "DIV 1/32");

    // A good code after the damaged one updates the label again.
    processor.setPatternDivision (0, 1);
    tick (ed());
    EXPECT_EQ (ed().divisionLabel.getText(), "DIV 1/8T");
    // Returning to the code shown before the damage still updates the label from "DIV 1/8T".
    processor.setPatternDivision (0, 4);
    tick (ed());
    EXPECT_EQ (ed().divisionLabel.getText(), "DIV 1/32");
}

//==============================================================================
TEST_F (EditorRefresh, PatternTooltipsKeepTheirLinesUntilALearnIsCommitted)
{
    // Bindings restored by the host, not learned: the tick does not rebuild the tooltips.
    processor.addBinding (controllerBinding (1, 20, MidiAction::selectPattern, 2));
    // A tick alone leaves pattern 3's tooltip on its fixed note (14), although a binding exists.
    tick (ed());
    EXPECT_EQ (ed().patternButtons[2].getTooltip(), "Pattern 3\nMIDI Ch 16 : D0 (14)");

    // Arms a learn for pattern index 3; the note-on rendered next is what gets learned.
    processor.armMidiLearn (static_cast<int> (MidiAction::selectPattern), 3);
    renderer.stopBlock (256, midiBufferOf ({{noteOn (1, 36), 0}}));
    tick (ed());

    // Committing the learn on pattern 4 rebuilds every pattern tooltip, so pattern 3 now shows the
    // binding added before as well.
    EXPECT_EQ (ed().patternButtons[2].getTooltip(), "Pattern 3\nMIDI Ch 1 : CC 20 [Learned]");
}

TEST_F (EditorRefresh, TickCommitsAPendingLearnAndShowsItOnThePattern)
{
    processor.armMidiLearn (static_cast<int> (MidiAction::selectPattern), 3);
    renderer.stopBlock (256, midiBufferOf ({{noteOn (1, 36), 0}}));
    // Rendering the block captures the learn, but before a tick the editor still shows the fixed
    // note.
    EXPECT_EQ (ed().patternButtons[3].getTooltip(), "Pattern 4\nMIDI Ch 16 : D#0 (15)");

    tick (ed());

    EXPECT_EQ (ed().patternButtons[3].getTooltip(), "Pattern 4\nMIDI Ch 1 : C2 (36) [Learned]");
}

TEST_F (EditorRefresh, TickFollowsChangesMadeOutsideTheEditor)
{
    // A first tick brings everything up to date, so the second one must pick up exactly the
    // changes below.
    tick (ed());
    // As MIDI bindings and host automation would, behind the editor's back.
    processor.toggleMute (2);
    processor.setSelectedTrack (4);
    // Mask 0b0110 on the newly selected track 4 sets steps 1 and 2, which the step buttons must
    // show.
    processor.setPatternTrackMasks (0, 4, 0b0110u, 0u);
    processor.setGateMs (40.0f);
    processor.setNormalVelocity (90);
    processor.setAccentVelocity (120);
    processor.setPatternDivision (0, 4);

    int notifications = 0;
    for (auto* knob :
         {static_cast<juce::Slider*> (&ed().gateKnob), static_cast<juce::Slider*> (&ed().normalVelocityKnob),
          static_cast<juce::Slider*> (&ed().accentVelocityKnob), &ed().divisionKnob})
        knob->onValueChange = [&notifications] { ++notifications; };

    // The tick writes to the knobs without firing the counted callbacks.
    tick (ed());

    EXPECT_TRUE (ed().trackPads[2].isMuted);
    EXPECT_TRUE (ed().trackPads[4].isSelected);
    EXPECT_TRUE (ed().stepButtons[1].getToggleState());
    EXPECT_TRUE (ed().stepButtons[2].getToggleState());
    EXPECT_FALSE (ed().stepButtons[0].getToggleState());
    EXPECT_EQ (ed().gateKnob.getValue(), 40.0);
    // The end-of-tick refresh writes the unspaced form.
    EXPECT_EQ (ed().gateLabel.getText(), "GATE 40ms");
    EXPECT_EQ (ed().normalVelocityKnob.getValue(), 90.0);
    EXPECT_EQ (ed().accentVelocityKnob.getValue(), 120.0);
    EXPECT_EQ (ed().divisionLabel.getText(), "DIV 1/32");
    EXPECT_EQ (notifications, 0);
}

TEST_F (EditorRefresh, TickMarksThePlayingStepOfTheSelectedTrack)
{
    processor.setSelectedTrack (0);
    playInto (6);
    tick (ed());

    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (ed().stepButtons[i].isPlaying, i == 6) << i;
    // The editor keeps the step it last marked, so the next tick can tell whether the playing step
    // moved.
    EXPECT_EQ (ed().lastPlayingStep, 6);

    playInto (7);
    tick (ed());
    EXPECT_TRUE (ed().stepButtons[7].isPlaying);
    EXPECT_FALSE (ed().stepButtons[6].isPlaying);
    // The pads mark the playing step for every track, not just the selected one.
    EXPECT_EQ (ed().trackPads[3].playingStep, 7);
}

TEST_F (EditorRefresh, TickEndsPadFlashesThatAreDue)
{
    // High-resolution millisecond counter, the same clock the flash deadlines are compared
    // against.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    ed().trackPads[1].isFlashing = true;
    // Ten seconds ahead: still due to flash after the tick.
    ed().padFlashUntil[1] = now + 10000.0;
    ed().trackPads[2].isFlashing = true;
    // One millisecond in the past: the tick ends this flash.
    ed().padFlashUntil[2] = now - 1.0;

    tick (ed());

    EXPECT_TRUE (ed().trackPads[1].isFlashing);
    EXPECT_FALSE (ed().trackPads[2].isFlashing);
}

TEST_F (EditorRefresh, AVelocityBelowTheKnobsRangeKeepsBothKnobsFollowing)
{
    // Set through the parameter, which accepts 0, although the knob's range starts at 1.
    auto& normal = parameter ("normalVelocity");
    normal.setValueNotifyingHost (normal.convertTo0to1 (0.0f));
    ASSERT_EQ (processor.getNormalVelocity(), 0);

    tick (ed());

    // The knob cannot show 0; it stops at its minimum.
    EXPECT_EQ (ed().normalVelocityKnob.getValue(), 1.0);
    // The accent knob keeps its starting value of 127.
    EXPECT_EQ (ed().accentVelocityKnob.getValue(), 127.0);
}

TEST_F (EditorRefresh, TheTickFollowsTheAccentVelocityAlone)
{
    tick (ed());
    // Only the accent parameter moves: the normal knob already matches.
    processor.setAccentVelocity (120);
    // Guards the premise that the normal velocity is still at its starting value of 100.
    ASSERT_EQ (processor.getNormalVelocity(), 100);

    tick (ed());

    EXPECT_EQ (ed().accentVelocityKnob.getValue(), 120.0);
    // The normal knob is left where it was.
    EXPECT_EQ (ed().normalVelocityKnob.getValue(), 100.0);
}

//==============================================================================
/** The editor on a stand-in window at its design size, so each repaint that a
    tick asks for arrives at the window as an area in the editor's coordinates.
    Every test starts from a screen that a tick has brought up to date. */
class EditorRepaints : public EditorRefresh
{
protected:
    using Areas = std::set<std::string>;

    // Chains to the base fixture, then sets a known screen before each test.
    void SetUp() override
    {
        EditorRefresh::SetUp();
        // An empty pattern with one track of known steps, whatever the demo pattern holds.
        processor.clearPattern (0);
        // Mask 0b1001 puts track 3's steps on the first and fourth step, which the selection cases
        // rely on.
        processor.setPatternTrackMasks (0, 3, 0b1001u, 0u);
        // The editor fills the window, so its own bounds are the whole window.
        window.fillWith (ed());
        tick (ed());
        // Drains the repaints that opening and the first tick asked for, so each test sees only
        // its own.
        window.takeRepaintedAreas();
    }

    // Ticks once and returns the drained repaint areas.
    Areas repaintedByNextTick()
    {
        tick (ed());
        return asAreas (window.takeRepaintedAreas());
    }

    // Rectangles become strings in a set, so the comparison ignores order and duplicate requests
    // for the same area.
    static Areas asAreas (const std::vector<juce::Rectangle<int>>& rectangles)
    {
        Areas areas;
        for (const auto& rectangle : rectangles)
            areas.insert (rectangle.toString().toStdString());
        return areas;
    }

    // Uses each component's bounds in its parent, which matches the areas the window reports.
    static Areas areasOf (std::initializer_list<const juce::Component*> components)
    {
        Areas areas;
        for (const auto* component : components)
            areas.insert (component->getBoundsInParent().toString().toStdString());
        return areas;
    }

    // Every track pad's area, for cases where each pad must repaint.
    Areas allPads() const
    {
        Areas areas;
        for (const auto& pad : editor->trackPads)
            areas.merge (areasOf ({&pad}));
        return areas;
    }

    // The editor's design size, 956 by 290.
    HeadlessWindow window{{0, 0, 956, 290}};
};

TEST_F (EditorRepaints, ATickThatFindsNothingChangedRepaintsNothing)
{
    // Checked twice: an idle tick must not repaint even after a first idle tick.
    EXPECT_EQ (repaintedByNextTick(), Areas{});
    EXPECT_EQ (repaintedByNextTick(), Areas{});
}

namespace
{
using Widgets = std::vector<const juce::Component*>;

/** One change behind the editor's back and the widgets that show it. */
struct RepaintCase
{
    const char* name;
    // One change made behind the editor's back, after a tick has left nothing pending.
    std::function<void (TamborixAudioProcessor&)> change;
    // Called with the editor, so it can name the exact widgets whose areas must be repainted.
    std::function<Widgets (const TamborixAudioProcessorEditor&)> showingWidgets;
};

// Lets gtest print a failing case by its name.
void PrintTo (const RepaintCase& repaintCase, std::ostream* stream)
{
    *stream << repaintCase.name;
}

// Collects the pads of the listed tracks, so a case can name many pads briefly.
Widgets pads (const TamborixAudioProcessorEditor& e, std::initializer_list<int> tracks)
{
    Widgets widgets;
    for (const auto t : tracks)
        widgets.push_back (&e.trackPads[(size_t)t]);
    return widgets;
}

const RepaintCase repaintCases[] = {
    {"StepOfTheSelectedTrack", [] (auto& p) { p.setStep (0, 5, true); },
     [] (auto& e) {
         // Track 0 is the selected one after SetUp: both its step button and its pad show the new
         // step.
         return Widgets{&e.stepButtons[5], &e.trackPads[0]};
     }},
    {"AccentOfTheSelectedTrack", [] (auto& p) { p.setAccent (0, 5, true); },
     [] (auto& e) { return Widgets{&e.stepButtons[5]}; }},
    {"StepOfAnotherTrack", [] (auto& p) { p.setPatternTrackMasks (0, 6, 0b10u, 0u); },
     [] (auto& e) { return pads (e, {6}); }},
    {"LengthOfTheSelectedTrack", [] (auto& p) { p.setTrackLength (0, 0, 14); },
     [] (auto& e) {
         // Only steps 14 and 15 change whether they are active; the other buttons are not
         // repainted.
         return Widgets{&e.stepButtons[14], &e.stepButtons[15], &e.trackPads[0]};
     }},
    {"Mute", [] (auto& p) { p.toggleMute (2); }, [] (auto& e) { return pads (e, {2}); }},
    // Every other track falls silent.
    {"Solo", [] (auto& p) { p.toggleSolo (5); },
     [] (auto& e) {
         return pads (e, {0, 1, 2, 3, 4, 5, 6, 7});
     }},
    {"TrackName", [] (auto& p) { p.setTrackName (4, "Boom"); }, [] (auto& e) { return pads (e, {4}); }},
    {"TrackNote", [] (auto& p) { p.setTrackNote (6, 50); }, [] (auto& e) { return pads (e, {6}); }},
    {"TrackSwingSwitch", [] (auto& p) { p.toggleTrackSwingEnabled (1); },
     [] (auto& e) { return pads (e, {1}); }},
    {"TrackRandomSwitch", [] (auto& p) { p.toggleTrackRandomEnabled (7); },
     [] (auto& e) { return pads (e, {7}); }},
    // Track 3 holds the first and the fourth step, track 0 none.
    {"SelectedTrack", [] (auto& p) { p.setSelectedTrack (3); },
     [] (auto& e) {
         // Pad 0 loses the selection and pad 3 gains it; only steps 0 and 3 differ between the two
         // tracks' buttons.
         return Widgets{&e.trackPads[0], &e.trackPads[3], &e.stepButtons[0], &e.stepButtons[3]};
     }},
    // Taken over at once while stopped; of the pads only track 3's had steps to lose.
    {"SelectedPattern", [] (auto& p) { p.selectPattern (2); },
     [] (auto& e) {
         // The old and new pattern buttons change; pad 3 loses the steps it had in pattern 0.
         return Widgets{&e.patternButtons[0], &e.patternButtons[2], &e.trackPads[3]};
     }},
    {"Division", [] (auto& p) { p.setPatternDivision (0, 4); },
     [] (auto& e) {
         // The division shows on its knob and label only.
         return Widgets{&e.divisionKnob, &e.divisionLabel};
     }},
    {"Swing", [] (auto& p) { p.setGlobalSwing (60.0f); },
     [] (auto& e) {
         return Widgets{&e.swingKnob, &e.swingLabel};
     }},
    {"Randomness", [] (auto& p) { p.setGlobalRandomness (30.0f); },
     [] (auto& e) {
         return Widgets{&e.randomKnob, &e.randomLabel};
     }},
    // The knobs and labels show whole percent: less than half a percent shows nowhere.
    {"SwingByLessThanHalfAPercent", [] (auto& p) { p.setGlobalSwing (50.4f); },
     [] (auto&) { return Widgets{}; }},
    {"RandomnessByMoreThanHalfAPercent", [] (auto& p) { p.setGlobalRandomness (0.6f); },
     [] (auto& e) {
         return Widgets{&e.randomKnob, &e.randomLabel};
     }},
    {"BindingOfATrack", [] (auto& p) { p.addBinding (controllerBinding (1, 20, MidiAction::toggleMute, 2)); },
     [] (auto&) { return Widgets{}; }},
    {"Gate", [] (auto& p) { p.setGateMs (40.0f); },
     [] (auto& e) {
         return Widgets{&e.gateKnob, &e.gateLabel};
     }},
    // The editor paints the velocity meters itself.
    {"NormalVelocity", [] (auto& p) { p.setNormalVelocity (90); },
     [] (auto& e) {
         // The editor itself is listed because it paints the meters; its area is the whole window.
         return Widgets{&e.normalVelocityKnob, &e};
     }},
    // The knob stops at 1, the meter shows 0: once shown, nothing is left to repaint.
    {"NormalVelocityBelowTheKnobsRange", [] (auto& p) { setFromHost (p, "normalVelocity", 0.0f); },
     [] (auto& e) {
         // A second tick in the test checks that once shown, the knob stuck at 1 does not keep
         // asking for repaints.
         return Widgets{&e.normalVelocityKnob, &e};
     }},
};
} // namespace

// Combines the repaint fixture with a RepaintCase parameter.
class EditorRepaintsAChange : public EditorRepaints, public ::testing::WithParamInterface<RepaintCase>
{
};

TEST_P (EditorRepaintsAChange, ATickRepaintsExactlyTheWidgetsThatShowIt)
{
    // The change comes after SetUp's tick, so the next tick sees only this change.
    GetParam().change (processor);

    Areas expected;
    for (const auto* widget : GetParam().showingWidgets (ed()))
        expected.merge (areasOf ({widget}));
    // Every widget's area is merged into the expected set; the tick must repaint exactly these, no
    // more.
    EXPECT_EQ (repaintedByNextTick(), expected);
    // A second tick after the change must find nothing left to repaint.
    EXPECT_EQ (repaintedByNextTick(), Areas{});
}

INSTANTIATE_TEST_SUITE_P (Changes, EditorRepaintsAChange, ::testing::ValuesIn (repaintCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorRepaints, ThePlayingStepRepaintsTheStepsItLeavesAndReachesAndThePads)
{
    processor.setSelectedTrack (0);
    playInto (6);
    tick (ed());
    // Drains the repaints of the first playing tick, so only the move from step 6 to step 7 is
    // measured.
    window.takeRepaintedAreas();

    playInto (7);

    // Every pad marks its own track's playing step.
    auto expected = allPads();
    // On top of all pads, only the step being left (6) and the step reached (7) repaint.
    expected.merge (areasOf ({&ed().stepButtons[6], &ed().stepButtons[7]}));
    EXPECT_EQ (repaintedByNextTick(), expected);
}

TEST_F (EditorRepaints, AGateEditShowsItsOwnFormUntilTheNextTickWritesTheTicksForm)
{
    // A user edit through the knob notifies at once and writes the label's spaced form.
    ed().gateKnob.setValue (240.0, juce::sendNotificationSync);
    ASSERT_EQ (ed().gateLabel.getText(), "GATE 240 ms");
    window.takeRepaintedAreas();

    // The model holds what the edit wrote: only the label's form changes.
    EXPECT_EQ (repaintedByNextTick(), areasOf ({&ed().gateLabel}));
    // The tick's form has no space before "ms".
    EXPECT_EQ (ed().gateLabel.getText(), "GATE 240ms");
    // Once the label holds the tick's form, the next tick repaints nothing.
    EXPECT_EQ (repaintedByNextTick(), Areas{});
}

TEST_F (EditorRepaints, AnEndingFlashRepaintsItsPadOnly)
{
    ed().trackPads[2].isFlashing = true;
    // A deadline already passed, so the next tick ends pad 2's flash.
    ed().padFlashUntil[2] = juce::Time::getMillisecondCounterHiRes() - 1.0;

    EXPECT_EQ (repaintedByNextTick(), areasOf ({&ed().trackPads[2]}));
}

TEST_F (EditorRepaints, ALearnedBindingChangesTheTooltipsAndRepaintsNothing)
{
    // Arms a learn for selecting track 2; the note-on rendered next commits it.
    processor.armMidiLearn (static_cast<int> (MidiAction::selectTrack), 2);
    renderer.stopBlock (256, midiBufferOf ({{noteOn (1, 36), 0}}));

    // Only the tooltip changes, so no area is repainted.
    EXPECT_EQ (repaintedByNextTick(), Areas{});
    EXPECT_EQ (ed().trackPads[2].getTooltip(), padHelp + "\nSelect: Ch 1 C2 (36)");
}

TEST_F (EditorRepaints, AThemeSwitchRepaintsTheWholeWindow)
{
    juce::Array<juce::File> themeFiles, mapFiles;
    // Fills the theme and map file lists that the menu was built from, in menu order.
    ed().buildSettingsMenu (themeFiles, mapFiles);
    // The position of Dark.xml in the list the menu was built from; the assertion stops the test
    // if it is absent.
    const auto dark = themeFiles.indexOf (getThemesFolder (*ed().settings).getChildFile ("Dark.xml"));
    ASSERT_GE (dark, 0);

    // The theme items are numbered from 100 in the order of the list.
    ed().handleSettingsMenuResult (100 + dark, themeFiles, mapFiles);

    // The switch itself asks, exactly once, to repaint the editor's full bounds.
    EXPECT_EQ (asAreas (window.takeRepaintedAreas()).count (ed().getBounds().toString().toStdString()), 1u);
    // The tick after the switch finds nothing more to repaint.
    EXPECT_EQ (repaintedByNextTick(), Areas{});
}

//==============================================================================
/** The editor on a stand-in window whose picture is kept as a real window keeps
    it: each repaint that the components ask for redraws only its own area, and
    everything else stays as it was painted before. */
class EditorVelocityMeters : public EditorRepaints
{
protected:
    // The screen image is four times the editor's size, so thin bars are sampled over several
    // pixels.
    static constexpr float zoom = 4.0f;

    // Chains to the repaint fixture, then paints the whole window once onto the screen image.
    void SetUp() override
    {
        EditorRepaints::SetUp();
        // Fills and tracks told apart by colour, whatever the theme.
        ThemeColours::Button = juce::Colour (0xff604020);
        // Explicit colours are set for the base fill, the normal velocity bar and the accent bar,
        // so the pixel reads below can tell them apart.
        ThemeColours::Active = juce::Colour (0xff20c040);
        ThemeColours::Accent = juce::Colour (0xffe02080);
        // Painted after the colours change, so the starting screen already uses them.
        paintOnScreen (window.getLocalBounds());
    }

    // Paints the window into the screen image, clipped to one area given in window coordinates.
    void paintOnScreen (juce::Rectangle<int> area)
    {
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (zoom));
        // The clip is added after the scale, so the area stays in window coordinates and covers
        // zoom times as many pixels.
        g.reduceClipRegion (area);
        // Paints the whole component tree, but only pixels inside the clip change.
        window.paintEntireComponent (g, true);
    }

    /** Redraws what the components asked for since the last time. */
    void showRepaints()
    {
        // Drains the requested areas; anything not requested keeps its old pixels, as on a real
        // screen.
        for (const auto& area : window.takeRepaintedAreas())
            paintOnScreen (area);
    }

    /** The velocity that a meter's bar shows on screen: its filled length, read along its middle row. */
    int velocityOnScreen (float barY, juce::Colour fill) const
    {
        using componentTesting::channelDistance;
        // barY is the top of the bar; 3.5 down reaches the middle row, scaled to screen pixels.
        const auto row = static_cast<int> ((barY + 3.5f) * zoom);
        int filled = 0;
        // Scans the meter's 90-unit track from x 810 to 900, that is 3240 to 3600 on screen.
        for (auto x = static_cast<int> (810.0f * zoom); x < static_cast<int> (900.0f * zoom); ++x)
        {
            const auto pixel = screen.getPixelAt (x, row);
            // A pixel counts as filled when it is closer to the bar colour than to the base fill.
            if (channelDistance (pixel, fill) < channelDistance (pixel, ThemeColours::Button))
                ++filled;
        }
        // The filled length in window units over 90, times 127. A full track of 360 pixels reads
        // 127; 100 corresponds to about 71 units filled.
        return juce::roundToInt (static_cast<float> (filled) / zoom * 127.0f / 90.0f);
    }

    /** Whether an area of the screen shows what painting the whole window afresh shows there. */
    testing::AssertionResult showsAsPaintedAfresh (juce::Rectangle<int> area)
    {
        // A full fresh render at the same zoom, to compare against what the screen image holds.
        const auto fresh = window.createComponentSnapshot (window.getLocalBounds(), true, zoom);
        // The area is scaled to screen pixels the same way the screen was painted.
        const auto pixels = (area.toFloat() * zoom).toNearestInt();
        int differing = 0;
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                if (componentTesting::channelDistance (screen.getPixelAt (x, y), fresh.getPixelAt (x, y)) > 2)
                    ++differing;
        // Only a channel difference above 2 counts, allowing small drawing noise.
        if (differing == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << differing << " pixels differ";
    }

    // An RGB image at the window size times the zoom, cleared when created.
    juce::Image screen{juce::Image::RGB, juce::roundToInt (956 * zoom), juce::roundToInt (290 * zoom), true};
};

namespace
{
/** What the tests change behind the editor's back, and through its window. */
struct MeterStage
{
    // The references let case lambdas reach the processor, the renderer and the window through one
    // argument.
    TamborixAudioProcessor& processor;
    BlockRenderer& renderer;
    HeadlessWindow& window;

    // A left-button press and a release 50 ms later at one window position: a click.
    void clickAt (juce::Point<float> position)
    {
        const auto time = juce::Time::currentTimeMillis();
        window.sendMouseEvent (position, juce::ModifierKeys (componentTesting::leftButton), time);
        window.sendMouseEvent (position, juce::ModifierKeys(), time + 50);
    }
};

/** A velocity change and, within the same timer interval, something else that
    sets the velocity knobs before the tick; the velocities then in force. */
struct SameTickCase
{
    // Used as the test name suffix and by PrintTo.
    const char* name;
    // Run after the baseline check and before the single tick.
    std::function<void (MeterStage&)> changes;
    // The velocities expected on the meters and knobs after the tick.
    int normal;
    int accent;
};

// Lets gtest print a failing case by its name.
void PrintTo (const SameTickCase& sameTickCase, std::ostream* stream)
{
    *stream << sameTickCase.name;
}

// The pads lie at (20 + 130 (t mod 4), 20 + 96 (t div 4)), 120 x 86; their middles are plain body.
const SameTickCase sameTickCases[] = {
    // Halfway along 0 to 127 is 63.5, which the whole-number parameter keeps as 64.
    {"HostNormalVelocityAndSelectedTrackInTheModel",
     [] (auto& s)
     {
         setFromHost (s.processor, "normalVelocity", 0.5f);
         s.processor.setSelectedTrack (3);
     },
     64, 127},
    {"HostAccentVelocityAndTrackSelectedByItsChannel10Note",
     [] (auto& s)
     {
         // 0.75 of 127 is 95.25, kept as 95.
         setFromHost (s.processor, "accentVelocity", 0.75f);
         // A note-on on channel 10 carrying track 2's own note.
         s.renderer.stopBlock (256, midiBufferOf ({{noteOn (10, s.processor.getTrackNote (2)), 0}}));
     },
     100, 95},
    {"BoundVelocityAndTrackSelectedByABindingInOneBlock",
     [] (auto& s)
     {
         // Controller 7 on channel 1 sets the normal velocity, and its value 45 becomes the
         // velocity.
         s.processor.addBinding (controllerBinding (1, 7, MidiAction::setNormalVelocity));
         s.processor.addBinding (noteBinding (2, 60, MidiAction::selectTrack, 5));
         // Both events come in one block, at offsets 0 and 10.
         s.renderer.stopBlock (256, midiBufferOf ({{controller (1, 7, 45), 0}, {noteOn (2, 60), 10}}));
     },
     45, 127},
    {"HostNormalVelocityAndACommittedLearn",
     [] (auto& s)
     {
         // The learn is armed first; the note-on in the later block commits it.
         s.processor.armMidiLearn (static_cast<int> (MidiAction::selectPattern), 3);
         // 0.25 of 127 is 31.75, kept as 32.
         setFromHost (s.processor, "normalVelocity", 0.25f);
         s.renderer.stopBlock (256, midiBufferOf ({{noteOn (1, 36), 0}}));
     },
     32, 127},
    // The selected track stays: the click alone sets the knobs.
    {"HostAccentVelocityAndAClickOnTheSelectedPad",
     [] (auto& s)
     {
         setFromHost (s.processor, "accentVelocity", 0.5f);
         // The middle of track 0's pad, from x 20 to 140 and y 20 to 106; track 0 is the selected
         // one.
         s.clickAt ({80.0f, 63.0f});
     },
     100, 64},
    {"HostNormalVelocityAndAClickOnAnotherPad",
     [] (auto& s)
     {
         setFromHost (s.processor, "normalVelocity", 0.5f);
         // Inside track 6's pad, which lies from x 280 to 400 and y 116 to 202.
         s.clickAt ({360.0f, 159.0f});
     },
     64, 127},
};
} // namespace

// Combines the meter fixture with a SameTickCase parameter.
class EditorVelocityMetersSameTick : public EditorVelocityMeters,
                                     public ::testing::WithParamInterface<SameTickCase>
{
};

TEST_P (EditorVelocityMetersSameTick, AfterTheTickTheMetersShowTheVelocitiesInForce)
{
    // Starting velocities: 100 normal, 127 accent.
    ASSERT_EQ (velocityOnScreen (204.0f, ThemeColours::Active), 100);
    ASSERT_EQ (velocityOnScreen (227.0f, ThemeColours::Accent), 127);

    // Lets the case act through the same processor, renderer and window as the fixture.
    MeterStage stage{processor, renderer, window};
    GetParam().changes (stage);
    // One tick takes in every change of the case at once.
    tick (ed());
    // Only the areas the tick asked for are redrawn, so a meter missed by the tick still shows the
    // old bar.
    showRepaints();

    EXPECT_EQ (velocityOnScreen (204.0f, ThemeColours::Active), GetParam().normal);
    EXPECT_EQ (velocityOnScreen (227.0f, ThemeColours::Accent), GetParam().accent);
    // The numbers as well as the bars.
    EXPECT_TRUE (showsAsPaintedAfresh ({810, 190, 90, 44}));
    // The knobs must agree with the meters.
    EXPECT_EQ (ed().normalVelocityKnob.getValue(), GetParam().normal);
    EXPECT_EQ (ed().accentVelocityKnob.getValue(), GetParam().accent);
}

INSTANTIATE_TEST_SUITE_P (Combinations, EditorVelocityMetersSameTick, ::testing::ValuesIn (sameTickCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Checks a user edit, as opposed to one made behind the editor's back.
TEST_F (EditorVelocityMeters, AKnobTurnShowsAtOnceWithTheVelocityItPushesAndTheTickOnlyMovesTheOtherKnob)
{
    // Lowering the accent below the normal velocity pushes the normal one down.
    ed().accentVelocityKnob.setValue (50.0, juce::sendNotificationSync);
    // The edit's repaints are drawn before the checks, without any tick.
    showRepaints();

    // The normal velocity is pushed to one below the new accent, 49, and the meter shows it at
    // once.
    EXPECT_EQ (velocityOnScreen (204.0f, ThemeColours::Active), 49);
    EXPECT_EQ (velocityOnScreen (227.0f, ThemeColours::Accent), 50);
    EXPECT_TRUE (showsAsPaintedAfresh ({810, 190, 90, 44}));

    // The accent knob already holds the edited value, so the tick only moves the normal knob to
    // the pushed velocity.
    EXPECT_EQ (repaintedByNextTick(), areasOf ({&ed().normalVelocityKnob}));
    EXPECT_EQ (ed().normalVelocityKnob.getValue(), 49.0);
}
