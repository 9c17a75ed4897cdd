/*
 * Tests that the editor's gesture handlers change the processor and the editor's widgets as they
 * should. The gestures covered are step and accent painting, setting a track's last step, track
 * pad clicks with mute, solo, swing and random, knobs, and pattern clicks. Each test calls the
 * editor's handlers directly and then reads back the masks, lengths, selection, parameters or
 * widget flags. BlockRenderer puts the processor into a stopped or playing host state and renders
 * blocks, so preview notes can be looked for. A final table checks that each gesture's change is
 * visible on its widgets before any timer tick.
 */
#include "tests/support/BlockRenderer.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/TemporaryHome.h"

#include "editor/TamborixAudioProcessorEditor.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace componentTesting;

namespace
{
// Window size in design units; layOutStepRow scales and rounds it, so at scale 1.5 the editor
// becomes 1434 by 435.
constexpr int designWidth = 956;
constexpr int designHeight = 290;

/** A processor with an editor on it, in a private home. Gestures are driven by
    calling the handlers that the widgets' callbacks lead to. Pattern 3 and
    track 2 start empty and selected, away from the demo pattern in pattern 0. */
class EditorGestures : public ThemeRestoringTest
{
protected:
    // Runs after the members are built, so the editor already exists when the selection changes.
    // Track t gets note 36 + t, which gives the pad-click tests a distinct note to look for (track
    // 5 plays 41, track 6 plays 42).
    void SetUp() override
    {
        processor.selectPattern (editedPattern);
        processor.setSelectedTrack (editedTrack);
        for (int t = 0; t < 8; ++t)
            processor.setTrackNote (t, 36 + t);
    }

    // The editor is released before the base class restores the theme colours, so no editor is
    // alive while that happens.
    void TearDown() override
    {
        editor.reset();
        ThemeRestoringTest::TearDown();
    }

    /** Lays the step buttons out as the window does at the given scale: button i
        at design x 20 + 40 i + 10 (i div 4), 36 wide, the whole row scaled. */
    void layOutStepRow (float scale)
    {
        // Rounded to whole pixels; at scale 752/956 the width comes out at exactly 752.
        editor->setSize (juce::roundToInt (static_cast<float> (designWidth) * scale),
                         juce::roundToInt (static_cast<float> (designHeight) * scale));
        // Written by hand to match the transforms applied to the buttons below.
        editor->uiScale = scale;
        for (int i = 0; i < 16; ++i)
        {
            auto& button = editor->stepButtons[static_cast<size_t> (i)];
            // The button is added only when it is not already a child, so calling this again keeps
            // one child per button.
            if (button.getParentComponent() != editor.get())
                editor->addAndMakeVisible (button);
            // The scale acts about the editor's origin, so a button at design x 100 lands at
            // editor x 150 when the scale is 1.5. Its bounds stay in design units.
            button.setTransform (juce::AffineTransform::scale (scale));
            // With y 150 and height 40, the row's vertical middle is at 170, which is the default
            // editorY of dragAt.
            button.setBounds (20 + 40 * i + 10 * (i / 4), 150, 36, 40);
        }
    }

    /** A drag reported by the pressed step button, at a point given in the
        editor's own pixels. */
    juce::MouseEvent dragAt (int pressedStep, float editorX, float editorY = 170.0f)
    {
        // Every drag is reported by the button that was pressed, not by the button under the
        // mouse.
        auto& button = editor->stepButtons[static_cast<size_t> (pressedStep)];
        // Maps the editor point back through the button's transform into its local space. This is
        // the form in which the button's own mouse event would carry it.
        const auto local = button.getLocalPoint (editor.get(), juce::Point<float> (editorX, editorY));
        // The point {18, 20} is the middle of a 36 by 40 button.
        return mouseEvent (button, leftButton, local, {18.0f, 20.0f});
    }

    /** Step and accent mask of every pattern and track, pattern by pattern. */
    std::vector<std::pair<uint32_t, uint32_t>> allMasks() const
    {
        // Holds 16 patterns of 8 tracks, which is 128 pairs. The pair for pattern p and track t
        // sits at index p * 8 + t.
        std::vector<std::pair<uint32_t, uint32_t>> masks;
        for (int p = 0; p < 16; ++p)
            for (int t = 0; t < 8; ++t)
                masks.emplace_back (processor.getStepMask (p, t), processor.getAccentMask (p, t));
        return masks;
    }

    // Both readers look only at the edited pattern and track.
    uint32_t steps() const { return processor.getStepMask (editedPattern, editedTrack); }
    uint32_t accents() const { return processor.getAccentMask (editedPattern, editedTrack); }

    static constexpr int editedPattern = 3;
    static constexpr int editedTrack = 2;

    TemporaryHome home;
    TamborixAudioProcessor processor;
    std::unique_ptr<TamborixAudioProcessorEditor> editor =
        std::make_unique<TamborixAudioProcessorEditor> (processor);
};

// For example, bits({2, 3}) is 4 | 8, which is 12.
uint32_t bits (std::initializer_list<int> stepNumbers)
{
    uint32_t mask = 0;
    for (const auto s : stepNumbers)
        mask |= 1u << s;
    return mask;
}

// Centre of step i in design units. For i = 4 this is 20 + 160 + 10 + 18 = 208, and for i = 3 it
// is 158.
float centreOfStep (int i)
{
    return static_cast<float> (20 + 40 * i + 10 * (i / 4) + 18);
}
} // namespace

//==============================================================================
// Step painting

TEST_F (EditorGestures, LeftPressAndDragPaintsStepsWithTheValueOfThePressedStep)
{
    // At scale 1, editor pixels and design units are the same.
    layOutStepRow (1.0f);

    // A left press on a clear step starts setting steps, and it sets the pressed step at once.
    editor->onStepPaintBegin (2, false);
    EXPECT_EQ (steps(), bits ({2}));

    for (int s = 3; s <= 7; ++s)
        editor->onStepPaintDrag (dragAt (2, centreOfStep (s)));
    EXPECT_EQ (steps(), bits ({2, 3, 4, 5, 6, 7}));

    // Going back over painted steps writes the same value again: they stay set.
    for (int s = 6; s >= 2; --s)
        editor->onStepPaintDrag (dragAt (2, centreOfStep (s)));
    EXPECT_EQ (steps(), bits ({2, 3, 4, 5, 6, 7}));
    EXPECT_EQ (accents(), 0u);

    // Ending the gesture clears both painting flags, which is why the drag below changes nothing.
    editor->onStepPaintEnd();
    EXPECT_FALSE (editor->stepPaintActive);
    EXPECT_FALSE (editor->accentPaintActive);

    // Once released, drags paint nothing.
    editor->onStepPaintDrag (dragAt (2, centreOfStep (10)));
    EXPECT_EQ (steps(), bits ({2, 3, 4, 5, 6, 7}));
}

TEST_F (EditorGestures, PressOnASetStepErasesAlongTheDrag)
{
    layOutStepRow (1.0f);
    // Starts with steps 4, 5, 6 and 9 on and no accents.
    processor.setPatternTrackMasks (editedPattern, editedTrack, bits ({4, 5, 6, 9}), 0);

    // Step 5 is on, so the painting value becomes false and the drag erases.
    editor->onStepPaintBegin (5, false);
    EXPECT_FALSE (editor->paintValue);
    editor->onStepPaintDrag (dragAt (5, centreOfStep (6)));
    editor->onStepPaintDrag (dragAt (5, centreOfStep (7))); // already off: stays off
    editor->onStepPaintEnd();

    // The press cleared 5 and the drag cleared 6. Step 7 was never on, and 4 and 9 lie outside the
    // gesture.
    EXPECT_EQ (steps(), bits ({4, 9}));
}

TEST_F (EditorGestures, RightPressPaintsAccentsOnStepsOnOrOffAndLeavesStepsAlone)
{
    layOutStepRow (1.0f);
    // Steps 0 and 1 are on, with accents on steps 0 to 3.
    processor.setPatternTrackMasks (editedPattern, editedTrack, bits ({0, 1}), bits ({0, 1, 2, 3}));

    // Accent 1 is set: the right press starts erasing accents.
    editor->onStepPaintBegin (1, true);
    // A right press sets only the accent flag, so step bits are never written.
    EXPECT_TRUE (editor->accentPaintActive);
    EXPECT_FALSE (editor->stepPaintActive);
    editor->onStepPaintDrag (dragAt (1, centreOfStep (2)));
    editor->onStepPaintDrag (dragAt (1, centreOfStep (3)));
    editor->onStepPaintEnd();
    // Accents 1, 2 and 3 are erased, accent 0 is left alone, and the step mask is unchanged.
    EXPECT_EQ (accents(), bits ({0}));
    EXPECT_EQ (steps(), bits ({0, 1}));

    // Accent 10 is clear (and its step off): the right press paints accents.
    editor->onStepPaintBegin (10, true);
    editor->onStepPaintDrag (dragAt (10, centreOfStep (11)));
    editor->onStepPaintEnd();
    // Accents are set on 10 and 11 even though those steps are off.
    EXPECT_EQ (accents(), bits ({0, 10, 11}));
    EXPECT_EQ (steps(), bits ({0, 1}));
}

TEST_F (EditorGestures, PaintingWritesOnlyTheSelectedTrackOfTheSelectedPattern)
{
    layOutStepRow (1.0f);
    // A snapshot of all 128 pairs, so a stray write to any pattern or track would show.
    const auto masksBefore = allMasks();

    editor->onStepPaintBegin (0, false);
    editor->onStepPaintDrag (dragAt (0, centreOfStep (1)));
    editor->onStepPaintEnd();
    editor->onStepPaintBegin (5, true);
    editor->onStepPaintEnd();

    auto expected = masksBefore;
    // Index 3 * 8 + 2 = 26: steps come from the left press on 0 and the drag to 1, and the accent
    // from the right press on 5.
    expected[static_cast<size_t> (editedPattern * 8 + editedTrack)] = {bits ({0, 1}), bits ({5})};
    EXPECT_EQ (allMasks(), expected);
}

TEST_F (EditorGestures, PressOnAStepBeyondTheRangeOnlyStartsTheGesture)
{
    // Step 16 lies past 0 to 15. The gesture state is set but no bit is written.
    editor->onStepPaintBegin (16, false);

    EXPECT_TRUE (editor->stepPaintActive);
    EXPECT_TRUE (editor->paintValue);
    EXPECT_EQ (steps(), 0u);
    EXPECT_EQ (accents(), 0u);
}

TEST_F (EditorGestures, PressOnADimmedStepSetsItsBitWithoutChangingTheLength)
{
    // With length 4, steps 4 to 15 are shown dimmed.
    processor.setTrackLength (editedPattern, editedTrack, 4);

    editor->onStepPaintBegin (9, false);
    editor->onStepPaintEnd();

    EXPECT_EQ (steps(), bits ({9}));
    EXPECT_EQ (processor.getTrackLength (editedPattern, editedTrack), 4);
    // Shown as on, and still dimmed.
    EXPECT_TRUE (editor->stepButtons[9].getToggleState());
    // isActive is false because step 9 lies at or beyond length 4.
    EXPECT_FALSE (editor->stepButtons[9].isActive);
}

/** A drag paints the step whose centre lies nearest the mouse's x in design
    units (centres 38, 78, 118, 158, 208, ... 668); ties go to the lower step. */
struct DragCase
{
    // Used as the test name suffix, through the naming lambda and PrintTo.
    const char* name;
    float scale;
    float editorX;
    float editorY;
    int expectedStep;

    // Lets gtest print a failing case by its name instead of its raw bytes.
    friend void PrintTo (const DragCase& c, std::ostream* os) { *os << c.name; }
};

// Combines the fixture with a DragCase parameter.
class NearestStepUnderDrag : public EditorGestures, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (NearestStepUnderDrag, PaintsTheNearestStepByX)
{
    const auto& c = GetParam();
    layOutStepRow (c.scale);

    editor->onStepPaintBegin (8, false);
    // Cleared after the press, so the press's own step-8 bit does not remain. Only the step chosen
    // by the drag can be set afterwards.
    processor.setPatternTrackMasks (editedPattern, editedTrack, 0, 0);
    editor->onStepPaintDrag (dragAt (8, c.editorX, c.editorY));
    editor->onStepPaintEnd();

    EXPECT_EQ (steps(), bits ({c.expectedStep}));
}

// Worked cases. x = 183 lies midway between centres 158 and 208, so the tie goes to step 3, while
// 184 gives 4. x = 2 is nearest centre 38, giving 0. y = -300 is ignored and x = 118 gives 2. x =
// 940 is past the last centre, 668, so it gives 15. At scale 1.5, 312 maps to design 208, giving
// 4, and 274.5 maps to 183, a tie giving 3. At the smallest scale, 100 maps to about 127.1, which
// is nearer 118, giving 2.
INSTANTIATE_TEST_SUITE_P (
    EditorGestures, NearestStepUnderDrag,
    ::testing::Values (DragCase{"HalfwayBetweenFourthAndFifth", 1.0f, 183.0f, 170.0f, 3},
                       DragCase{"JustPastHalfway", 1.0f, 184.0f, 170.0f, 4},
                       DragCase{"LeftOfTheFirstButton", 1.0f, 2.0f, 170.0f, 0},
                       DragCase{"FarAboveTheRow", 1.0f, 118.0f, -300.0f, 2},
                       DragCase{"BeyondTheLastButton", 1.0f, 940.0f, 170.0f, 15},
                       DragCase{"AtScaleOneAndAHalf", 1.5f, 312.0f, 255.0f, 4},
                       DragCase{"HalfwayAtScaleOneAndAHalf", 1.5f, 274.5f, 255.0f, 3},
                       DragCase{"AtTheSmallestScale", 752.0f / 956.0f, 100.0f, 130.0f, 2}),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Last step

TEST_F (EditorGestures, MiddlePressSetsTheSelectedTracksLengthToThatStep)
{
    // Pairs a middle-pressed step with the length it should give.
    struct Case
    {
        int step;
        int expectedLength;
    };
    // Step s gives length s + 1. Step 16 lies out of range and leaves the length at 16, as step 15
    // set it.
    for (const auto c : {Case{0, 1}, Case{15, 16}, Case{6, 7}, Case{16, 16}})
    {
        // Reset on every round, to show that changing the length leaves both masks untouched.
        processor.setPatternTrackMasks (editedPattern, editedTrack, bits ({3, 12}), bits ({12}));
        editor->onStepSetLast (c.step);

        EXPECT_EQ (processor.getTrackLength (editedPattern, editedTrack), c.expectedLength)
            << "step " << c.step;
        EXPECT_EQ (steps(), bits ({3, 12})) << "step " << c.step;
        EXPECT_EQ (accents(), bits ({12})) << "step " << c.step;
    }
    // The other tracks of the edited pattern keep length 16.
    for (int t = 0; t < 8; ++t)
    {
        if (t != editedTrack)
        {
            EXPECT_EQ (processor.getTrackLength (editedPattern, t), 16) << "track " << t;
        }
    }
    // The same track in the next pattern is also left at 16.
    EXPECT_EQ (processor.getTrackLength (editedPattern + 1, editedTrack), 16);
}

//==============================================================================
// Track pads

TEST_F (EditorGestures, PadClickWhileStoppedSelectsPreviewsAndFlashesThePad)
{
    // Renders a block with the host stopped, so the click counts as made while stopped.
    BlockRenderer renderer (processor);
    renderer.stopBlock (256);
    // Taken before the click, so that with the later read it brackets the 120 ms flash deadline.
    const auto before = juce::Time::getMillisecondCounterHiRes();

    editor->onTrackPadClick (5);

    EXPECT_EQ (processor.getSelectedTrack(), 5);
    EXPECT_TRUE (editor->trackPads[5].isFlashing);
    EXPECT_GE (editor->padFlashUntil[5], before + 120.0);
    EXPECT_LE (editor->padFlashUntil[5], juce::Time::getMillisecondCounterHiRes() + 120.0);
    for (size_t t = 0; t < 8; ++t)
    {
        if (t != 5)
        {
            EXPECT_FALSE (editor->trackPads[t].isFlashing) << "pad " << t;
        }
    }

    // Note 41 is 36 + 5, the note given to track 5 in SetUp.
    const auto events = renderer.stopBlock (256);
    EXPECT_NE (std::find (events.begin(), events.end(), RenderedEvent::noteOn (256, 41, 100)), events.end());
}

TEST_F (EditorGestures, PadClickWhileTheHostPlaysSelectsOnlyUnlessPreviewsDuringPlaybackAreOn)
{
    BlockRenderer renderer (processor);
    // The host is now playing, so previews depend on the processor's playback flag.
    renderer.playBlock (256);

    editor->onTrackPadClick (6);
    EXPECT_EQ (processor.getSelectedTrack(), 6);
    EXPECT_FALSE (editor->trackPads[6].isFlashing);
    // A deadline of 0 means no flash was scheduled.
    EXPECT_EQ (editor->padFlashUntil[6], 0.0);
    // Note 42 is track 6's note; none may sound.
    const auto silent = renderer.playBlock (256);
    EXPECT_EQ (std::count_if (silent.begin(), silent.end(),
                              [] (const RenderedEvent& e) { return e.isNoteOn() && e.note == 42; }),
               0);

    // With this flag on, the same click previews and flashes even during playback.
    processor.enablePreviewDuringPlayback.store (true);
    editor->onTrackPadClick (6);
    EXPECT_TRUE (editor->trackPads[6].isFlashing);
    EXPECT_GT (editor->padFlashUntil[6], 0.0);
}

TEST_F (EditorGestures, PadClickOutsideTheTracksChangesNothing)
{
    // Values 8 and -1 lie outside tracks 0 to 7; selection and flashes stay as they were.
    editor->onTrackPadClick (8);
    editor->onTrackPadClick (-1);

    EXPECT_EQ (processor.getSelectedTrack(), editedTrack);
    for (size_t t = 0; t < 8; ++t)
        EXPECT_FALSE (editor->trackPads[t].isFlashing) << "pad " << t;
}

namespace
{
// Bit t is set when track t is muted. Tracks 2 and 4 muted give 0b00010100.
uint8_t muteMask (const TamborixAudioProcessor& processor)
{
    uint8_t mask = 0;
    for (int t = 0; t < 8; ++t)
        mask = static_cast<uint8_t> (mask | (processor.isMuted (t) ? 1 << t : 0));
    return mask;
}

// Built the same way as muteMask, from the solo states.
uint8_t soloMask (const TamborixAudioProcessor& processor)
{
    uint8_t mask = 0;
    for (int t = 0; t < 8; ++t)
        mask = static_cast<uint8_t> (mask | (processor.isSoloed (t) ? 1 << t : 0));
    return mask;
}
} // namespace

TEST_F (EditorGestures, MuteGesturesFlipOneTrackOrRewriteAllEight)
{
    editor->onTrackPadMute (2);
    editor->onTrackPadMute (4);
    EXPECT_EQ (muteMask (processor), 0b00010100);
    editor->onTrackPadMute (2);
    EXPECT_EQ (muteMask (processor), 0b00010000);

    // Exclusive on an unmuted track: only it is muted.
    editor->onTrackPadExclusiveMute (3);
    EXPECT_EQ (muteMask (processor), 0b00001000);
    // Exclusive on a muted track: it opens and the seven others close.
    editor->onTrackPadExclusiveMute (3);
    // Every track except track 3 is muted.
    EXPECT_EQ (muteMask (processor), 0b11110111);

    // Track 8 is ignored by both gestures, and no mute gesture touched solo.
    editor->onTrackPadMute (8);
    editor->onTrackPadExclusiveMute (8);
    EXPECT_EQ (muteMask (processor), 0b11110111);
    EXPECT_EQ (soloMask (processor), 0);
}

TEST_F (EditorGestures, SoloGesturesFlipOneTrackOrSoloOnlyOne)
{
    editor->onTrackPadSolo (0);
    editor->onTrackPadSolo (7);
    EXPECT_EQ (soloMask (processor), 0b10000001);

    editor->onTrackPadExclusiveSolo (5);
    // Exclusive solo drops the solos on tracks 0 and 7.
    EXPECT_EQ (soloMask (processor), 0b00100000);
    // Exclusive on the soloed track clears every solo.
    editor->onTrackPadExclusiveSolo (5);
    EXPECT_EQ (soloMask (processor), 0);

    editor->onTrackPadSolo (1);
    editor->onTrackPadSolo (1);
    // Two plain solos on one track cancel out, and solo gestures never set mutes.
    EXPECT_EQ (soloMask (processor), 0);
    EXPECT_EQ (muteMask (processor), 0);
}

TEST_F (EditorGestures, SwingAndRandomSwitchesToggleOnlyTheirTrack)
{
    // The starting states are recorded, so the test holds whatever the defaults are.
    const auto swingBefore = processor.isTrackSwingEnabled (4);
    const auto randomBefore = processor.isTrackRandomEnabled (4);

    editor->onTrackPadSwingToggle (4);
    EXPECT_EQ (processor.isTrackSwingEnabled (4), !swingBefore);
    EXPECT_EQ (processor.isTrackRandomEnabled (4), randomBefore);
    editor->onTrackPadRandomToggle (4);
    EXPECT_EQ (processor.isTrackRandomEnabled (4), !randomBefore);

    editor->onTrackPadSwingToggle (4);
    editor->onTrackPadRandomToggle (4);
    EXPECT_EQ (processor.isTrackSwingEnabled (4), swingBefore);
    EXPECT_EQ (processor.isTrackRandomEnabled (4), randomBefore);

    // The host sees the switch change through its parameter.
    auto* parameter = processor.getParameters()[5 + 2 * 4]; // track5SwingEnabled
    // Parameter 13 is 5 + 2 * 4. The ASSERT checks the ID before the value is read, so a shifted
    // parameter layout stops the test here.
    ASSERT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID(),
               "track5SwingEnabled");
    editor->onTrackPadSwingToggle (4);
    // A value of 0.5 or more is read as the switch being on.
    EXPECT_EQ (parameter->getValue() >= 0.5f, !swingBefore);
}

//==============================================================================
// Knobs

TEST_F (EditorGestures, KnobChangesReachTheProcessor)
{
    // The range is set here so the value below lies inside it whatever range the editor gave the
    // knob.
    editor->swingKnob.setRange (50.0, 75.0, 1.0);
    // Set without notification, so the handler runs once, through the explicit call.
    editor->swingKnob.setValue (63.0, juce::dontSendNotification);
    editor->onSwingChanged();
    EXPECT_FLOAT_EQ (processor.getGlobalSwing(), 63.0f);

    editor->randomKnob.setRange (0.0, 100.0, 1.0);
    editor->randomKnob.setValue (37.0, juce::dontSendNotification);
    editor->onRandomChanged();
    EXPECT_FLOAT_EQ (processor.getGlobalRandomness(), 37.0f);

    editor->gateKnob.setRange (1.0, 500.0, 1.0);
    editor->gateKnob.setValue (240.0, juce::dontSendNotification);
    editor->onGateChanged();
    EXPECT_FLOAT_EQ (processor.getGateMs(), 240.0f);
    EXPECT_EQ (editor->gateLabel.getText(), "GATE 240 ms");

    editor->divisionKnob.setRange (0.0, 4.0, 1.0);
    editor->divisionKnob.setValue (4.0, juce::dontSendNotification);
    // Only the edited pattern takes division 4; pattern 4 keeps 2.
    editor->onDivisionChanged();
    EXPECT_EQ (processor.getPatternDivision (editedPattern), 4);
    EXPECT_EQ (processor.getPatternDivision (editedPattern + 1), 2);
}

// Setting normal to 120 pushes accent up to 121, and setting accent to 50 pulls normal down to 49.
// Either way, normal stays one below accent.
TEST_F (EditorGestures, VelocityKnobsKeepNormalBelowAccent)
{
    editor->normalVelocityKnob.setRange (1.0, 126.0, 1.0);
    editor->accentVelocityKnob.setRange (2.0, 127.0, 1.0);
    processor.setAccentVelocity (110);
    processor.setNormalVelocity (90);

    editor->normalVelocityKnob.setValue (120.0, juce::dontSendNotification);
    editor->onNormalVelocityChanged();
    EXPECT_EQ (processor.getNormalVelocity(), 120);
    EXPECT_EQ (processor.getAccentVelocity(), 121);

    editor->accentVelocityKnob.setValue (50.0, juce::dontSendNotification);
    editor->onAccentVelocityChanged();
    EXPECT_EQ (processor.getAccentVelocity(), 50);
    EXPECT_EQ (processor.getNormalVelocity(), 49);
}

//==============================================================================
// Pattern buttons

TEST_F (EditorGestures, PatternClickWhileStoppedSelectsAndPlaysAtOnce)
{
    // No renderer has run, so the host is not playing and the click switches at once.
    editor->onPatternClick (5);

    EXPECT_EQ (processor.getSelectedPattern(), 5);
    EXPECT_EQ (processor.getPlayingPattern(), 5);
    // A value of -1 means no pattern is queued.
    EXPECT_EQ (processor.getPendingPattern(), -1);

    const auto& button = editor->patternButtons[5];
    EXPECT_TRUE (button.isSelected && button.isPlaying);
    EXPECT_FALSE (button.isQueued);
}

TEST_F (EditorGestures, PatternClickWhileTheHostPlaysQueuesThePattern)
{
    BlockRenderer renderer (processor);
    renderer.playBlock (256);

    editor->onPatternClick (5);
    EXPECT_EQ (processor.getSelectedPattern(), 5);
    EXPECT_EQ (processor.getPlayingPattern(), editedPattern);
    // While playing, the click only queues the pattern, and pattern 3 keeps playing.
    EXPECT_EQ (processor.getPendingPattern(), 5);
    // Shown as selected and queued (outlined) at once, not only at the next tick.
    EXPECT_TRUE (editor->patternButtons[5].isSelected && editor->patternButtons[5].isQueued);
    EXPECT_FALSE (editor->patternButtons[5].isPlaying);
    EXPECT_TRUE (editor->patternButtons[static_cast<size_t> (editedPattern)].isPlaying);

    // A later click replaces the queued pattern; the playing one may be queued again.
    editor->onPatternClick (editedPattern);
    EXPECT_EQ (processor.getPendingPattern(), editedPattern);
    EXPECT_EQ (processor.getSelectedPattern(), editedPattern);
}

TEST_F (EditorGestures, PatternClickOutsideTheBankChangesNothing)
{
    // Values 16 and -1 lie outside the 16-pattern bank and are ignored.
    editor->onPatternClick (16);
    editor->onPatternClick (-1);

    EXPECT_EQ (processor.getSelectedPattern(), editedPattern);
    EXPECT_EQ (processor.getPlayingPattern(), editedPattern);
}

//==============================================================================
// Every gesture shows its change at once, without waiting for the timer.

namespace
{
// A gesture and a predicate on the widgets. The predicate must be false before the gesture and
// true right after it.
struct VisibleAtOnceCase
{
    const char* name;
    std::function<void (TamborixAudioProcessorEditor&)> gesture;
    std::function<bool (const TamborixAudioProcessorEditor&)> shown;
};

// Each predicate reads only widget flags or label text, never the processor, so it shows what the
// editor displays.
const std::vector<VisibleAtOnceCase> visibleAtOnceCases = {
    {"step painted", [] (auto& e) { e.onStepPaintBegin (4, false); },
     [] (const auto& e) { return e.stepButtons[4].getToggleState(); }},
    {"accent painted", [] (auto& e) { e.onStepPaintBegin (6, true); },
     [] (const auto& e) { return e.stepButtons[6].isAccented && !e.stepButtons[6].getToggleState(); }},
    {"last step set", [] (auto& e) { e.onStepSetLast (5); },
     [] (const auto& e) { return e.stepButtons[5].isActive && !e.stepButtons[6].isActive; }},
    {"track selected", [] (auto& e) { e.onTrackPadClick (6); },
     [] (const auto& e) { return e.trackPads[6].isSelected && !e.trackPads[2].isSelected; }},
    {"track muted", [] (auto& e) { e.onTrackPadMute (3); },
     [] (const auto& e) { return e.trackPads[3].isMuted && e.trackPads[3].isSilenced; }},
    {"track muted exclusively", [] (auto& e) { e.onTrackPadExclusiveMute (1); },
     [] (const auto& e) { return e.trackPads[1].isMuted && !e.trackPads[0].isMuted; }},
    {"track soloed", [] (auto& e) { e.onTrackPadSolo (4); },
     [] (const auto& e) { return e.trackPads[4].isSoloed && e.trackPads[0].isSilenced; }},
    {"track soloed exclusively", [] (auto& e) { e.onTrackPadExclusiveSolo (7); },
     [] (const auto& e) { return e.trackPads[7].isSoloed && !e.trackPads[7].isSilenced; }},
    {"swing switch", [] (auto& e) { e.onTrackPadSwingToggle (2); },
     [] (const auto& e) { return !e.trackPads[2].isSwingEnabled && e.trackPads[3].isSwingEnabled; }},
    {"random switch", [] (auto& e) { e.onTrackPadRandomToggle (2); },
     [] (const auto& e) { return !e.trackPads[2].isRandomEnabled && e.trackPads[3].isRandomEnabled; }},
    {"swing knob",
     [] (auto& e)
     {
         e.swingKnob.setValue (63.0, juce::dontSendNotification);
         e.onSwingChanged();
     },
     [] (const auto& e) { return e.swingLabel.getText() == "SWING 63%"; }},
    {"random knob",
     [] (auto& e)
     {
         e.randomKnob.setValue (37.0, juce::dontSendNotification);
         e.onRandomChanged();
     },
     [] (const auto& e) { return e.randomLabel.getText() == "RANDOM 37%"; }},
    {"division knob",
     [] (auto& e)
     {
         e.divisionKnob.setValue (4.0, juce::dontSendNotification);
         e.onDivisionChanged();
     },
     [] (const auto& e) { return e.divisionLabel.getText() == "DIV 1/32"; }},
    {"pattern clicked", [] (auto& e) { e.onPatternClick (9); },
     [] (const auto& e) { return e.patternButtons[9].isSelected && e.patternButtons[9].isPlaying; }},
};
} // namespace

TEST_F (EditorGestures, EachGestureShowsItsChangeBeforeTheNextTick)
{
    // ASSERT inside the loop ends the whole test at the first case that is already shown.
    for (const auto& c : visibleAtOnceCases)
    {
        SCOPED_TRACE (c.name);
        // A fresh model and editor per case, with the widgets in step with the model.
        editor.reset();
        // A new processor per case, so changes made by one case cannot carry into the next.
        TamborixAudioProcessor fresh;
        fresh.selectPattern (editedPattern);
        fresh.setSelectedTrack (editedTrack);
        TamborixAudioProcessorEditor view (fresh);
        // Brings every widget in line with the model, so the check before the gesture is not
        // fooled by stale widgets.
        view.updateTrackPads();
        view.updateStepButtons();
        view.updatePatternButtons();
        view.refreshControlDisplays();
        view.updateDivisionLabel();
        ASSERT_FALSE (c.shown (view)) << "already shown before the gesture";

        // No timer tick follows, so any change that shows must come from the handler itself.
        c.gesture (view);

        EXPECT_TRUE (c.shown (view));
    }
}
