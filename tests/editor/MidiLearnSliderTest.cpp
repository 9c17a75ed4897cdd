#include "tests/support/ComponentTesting.h"

#include "editor/MidiLearnSlider.h"

using namespace componentTesting;

namespace
{
/** A knob set up as the editor sets up its swing knob: 50 to 75 in whole
    steps, a double click or an Alt click returns to 50, no JUCE menu. Drags
    follow JUCE's sensitivity of 250 pixels for the whole range, up or right. */
class LearnKnob : public ::testing::Test
{
protected:
    LearnKnob()
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (50.0, 75.0, 1.0);
        knob.setDoubleClickReturnValue (true, 50.0);
        knob.setPopupMenuEnabled (false);
        knob.setMouseDragSensitivity (250);
        knob.setSize (60, 60);
        knob.setValue (60.0, juce::dontSendNotification);
        knob.onRightClick = [this] { ++learnMenus; };
    }

    void press (int mods) { knob.mouseDown (mouseEvent (knob, juce::ModifierKeys (mods), start, start)); }

    /** Drags from the press point by (dx, dy) and lets go. */
    void dragAndRelease (int mods, float dx, float dy)
    {
        const auto end = start + juce::Point<float> (dx, dy);
        knob.mouseDrag (mouseEvent (knob, juce::ModifierKeys (mods), end, start));
        knob.mouseUp (mouseEvent (knob, juce::ModifierKeys (mods), end, start));
    }

    const juce::Point<float> start{30.0f, 30.0f};
    MidiLearnSlider knob;
    int learnMenus = 0;
};
} // namespace

TEST_F (LearnKnob, LeftDragMovesTheKnob)
{
    // 100 pixels up is 100 / 250 of the 25-wide range: 60 + 10.
    press (leftButton);
    dragAndRelease (leftButton, 0.0f, -100.0f);

    EXPECT_DOUBLE_EQ (knob.getValue(), 70.0);
    EXPECT_EQ (learnMenus, 0);
}

TEST_F (LearnKnob, RightPressOpensTheLearnMenuAndNeverReachesTheSlider)
{
    // With Alt held the slider would take the press as a return to 50.
    press (rightButton | alt);

    EXPECT_EQ (learnMenus, 1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 60.0);

    // The same press with the left button is the slider's own.
    press (leftButton | alt);
    EXPECT_EQ (learnMenus, 1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 50.0);
}

TEST_F (LearnKnob, RightDragAfterAnEarlierLeftDragLeavesTheKnob)
{
    press (leftButton);
    dragAndRelease (leftButton, 0.0f, -50.0f);
    ASSERT_DOUBLE_EQ (knob.getValue(), 65.0);

    // The slider keeps the last left drag's start and value; a right gesture must not replay them.
    press (rightButton);
    dragAndRelease (rightButton, 0.0f, -100.0f);

    EXPECT_EQ (learnMenus, 1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 65.0);

    // And the next left gesture starts afresh from where the knob is.
    press (leftButton);
    dragAndRelease (leftButton, 50.0f, 0.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 70.0);
}

TEST_F (LearnKnob, DoubleClickReturnsOnlyForTheSlidersOwnButton)
{
    press (rightButton);
    knob.mouseDoubleClick (mouseEvent (knob, juce::ModifierKeys (rightButton), start, start, 2));
    EXPECT_DOUBLE_EQ (knob.getValue(), 60.0);

    press (leftButton);
    knob.mouseDoubleClick (mouseEvent (knob, juce::ModifierKeys (leftButton), start, start, 2));
    EXPECT_DOUBLE_EQ (knob.getValue(), 50.0);
}

TEST_F (LearnKnob, WithoutALearnCallbackARightPressIsIgnoredEntirely)
{
    knob.onRightClick = nullptr;

    press (rightButton | alt);
    dragAndRelease (rightButton, 0.0f, -100.0f);

    EXPECT_DOUBLE_EQ (knob.getValue(), 60.0);
}
