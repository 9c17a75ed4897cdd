/*
 * Checks that the editor's widgets drive the processor, first by calling each widget callback
 * directly, then by sending real mouse presses through a window at two sizes. The fixture opens a
 * fresh editor before each test, so `editor` and `processor` start from the same state every time.
 * In the callback test, every case checks its effect before and after its gesture. The cases run
 * in order on one shared processor, so an earlier case can change the state a later one sees.
 */
#include "tests/editor/EditorFixture.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/HeadlessWindow.h"

#include <functional>

using namespace componentTesting;

/** Each widget callback, called as the widget would call it, must reach the
    handler that changes the model. */
class EditorWiring : public EditorFixture
{
protected:
    void SetUp() override { openEditor(); }
};

TEST_F (EditorWiring, EachWidgetCallbackReachesItsHandler)
{
    auto& e = *editor;
    // One row per wiring: a name for the failure trace, the call a widget would make, and a check
    // of the model that reads true only once that call has arrived.
    struct Case
    {
        const char* name;
        std::function<void()> gesture;
        std::function<bool()> tookEffect;
    };
    // Order matters: track 3 is selected first, so the step cases act on track 3; the pattern
    // click comes last, so the length and division cases use the pattern selected at the start.
    // The swing and random checks are negated because those track flags must start on and be
    // toggled off.
    const Case cases[] = {
        {"pad click selects", [&] { e.trackPads[3].onClick(); },
         [&] { return processor.getSelectedTrack() == 3; }},
        {"pad M mutes", [&] { e.trackPads[2].onMuteClick(); }, [&] { return processor.isMuted (2); }},
        {"pad S solos", [&] { e.trackPads[5].onSoloClick(); }, [&] { return processor.isSoloed (5); }},
        {"pad exclusive M", [&] { e.trackPads[1].onExclusiveMuteClick(); },
         [&] { return processor.isMuted (1); }},
        {"pad exclusive S", [&] { e.trackPads[6].onExclusiveSoloClick(); },
         [&] { return processor.isSoloed (6); }},
        {"pad SW", [&] { e.trackPads[4].onSwingClick(); },
         [&] { return !processor.isTrackSwingEnabled (4); }},
        {"pad RN", [&] { e.trackPads[4].onRandomClick(); },
         [&] { return !processor.isTrackRandomEnabled (4); }},
        {"step press paints",
         [&]
         {
             // A paint is a press followed by a release; the second argument is false here and
             // true in the accent case below.
             e.stepButtons[5].onStepMouseDown (5, false);
             e.stepButtons[5].onStepMouseUp();
         },
         [&] { return processor.getStep (processor.getSelectedTrack(), 5); }},
        {"right step press accents",
         [&]
         {
             e.stepButtons[9].onStepMouseDown (9, true);
             e.stepButtons[9].onStepMouseUp();
         },
         [&] { return processor.getAccent (processor.getSelectedTrack(), 9); }},
        {"middle press sets the last step", [&] { e.stepButtons[4].onSetLastStep (4); },
         [&] {
             // Setting the last step at index 4 gives a length of 5 steps.
             return processor.getTrackLength (processor.getSelectedPattern(), processor.getSelectedTrack()) ==
                    5;
         }},
        {"swing knob", [&] { e.swingKnob.setValue (60.0, juce::sendNotificationSync); },
         [&] { return processor.getGlobalSwing() == 60.0f; }},
        {"random knob", [&] { e.randomKnob.setValue (30.0, juce::sendNotificationSync); },
         [&] { return processor.getGlobalRandomness() == 30.0f; }},
        {"gate knob", [&] { e.gateKnob.setValue (100.0, juce::sendNotificationSync); },
         [&] { return processor.getGateMs() == 100.0f; }},
        {"normal velocity knob", [&] { e.normalVelocityKnob.setValue (80.0, juce::sendNotificationSync); },
         [&] { return processor.getNormalVelocity() == 80; }},
        {"accent velocity knob", [&] { e.accentVelocityKnob.setValue (110.0, juce::sendNotificationSync); },
         [&] { return processor.getAccentVelocity() == 110; }},
        {"division knob", [&] { e.divisionKnob.setValue (0.0, juce::sendNotificationSync); },
         [&] { return processor.getPatternDivision (processor.getSelectedPattern()) == 0; }},
        {"pattern click selects", [&] { e.patternButtons[6].onClick (6); },
         [&] { return processor.getSelectedPattern() == 6; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A check that already holds would pass without the gesture, so the case stops here
        // instead.
        ASSERT_FALSE (c.tookEffect());
        c.gesture();
        EXPECT_TRUE (c.tookEffect());
    }
}

TEST_F (EditorWiring, MouseEventsReachTheWidgetsAtAnyScale)
{
    // 956 is the design width; 1434 is 1.5 times that.
    for (const auto width : {956, 1434})
    {
        SCOPED_TRACE (width);
        // The height keeps the design ratio: 1434 * 290 / 956 = 435.
        editor->setSize (width, width * 290 / 956);
        const auto scale = static_cast<float> (width) / 956.0f;
        HeadlessWindow window ({0, 0, editor->getWidth(), editor->getHeight()});
        window.fillWith (*editor);

        // Presses the left button at a design point mapped to the current size, then releases it
        // 50 ms later at the same spot.
        const auto press = [&] (juce::Point<float> design, int64_t time)
        {
            window.sendMouseEvent (design * scale, juce::ModifierKeys (leftButton), time);
            window.sendMouseEvent (design * scale, juce::ModifierKeys(), time + 50);
        };

        // Pattern 11 at (690 + 54 * 2, 20 + 42 * 2), then step 11 of the selected track.
        press ({690.0f + 108.0f + 24.0f, 104.0f + 16.0f}, 1000);
        // At scale 1.5 the press above lands at (1233, 180); zero-based index 10 is pattern 11.
        EXPECT_EQ (processor.getSelectedPattern(), 10);
        const auto before = processor.getStep (processor.getSelectedTrack(), 10);
        // Compares with the value read before the press, so the toggle is seen whichever state the
        // step started in.
        press ({20.0f + 400.0f + 20.0f + 18.0f, 250.0f}, 2000);
        EXPECT_NE (processor.getStep (processor.getSelectedTrack(), 10), before);

        // The window is destroyed at the end of each pass, so the editor is taken out of it first.
        // Selecting pattern 0 again means the next pass's selection check can only pass through
        // its own press.
        window.removeChildComponent (editor.get());
        processor.selectPattern (0);
    }
}
