/*
 * Checks how StepButton routes mouse presses, drags and releases to its step callbacks, and how it
 * paints its body, marks and one-based number. The mouse tests build a RecordingStepButton, whose
 * callbacks each append one text line per call, and compare those lines with the pressCases table
 * or a fixed sequence. One of them puts three buttons in a HeadlessWindow, so JUCE's own event
 * dispatch decides which button receives each event. The paint tests render through the
 * StepButtonPaint fixture at zoom 4 and sample pixels at probe points in design units. They
 * compare those pixels with colours rebuilt from ThemeColours and the bodyAt gradient.
 */
#include "tests/support/ComponentTesting.h"
#include "tests/support/HeadlessWindow.h"

#include "editor/StepButton.h"

using namespace componentTesting;

namespace
{
/** Widgets are rendered this many times enlarged, so that a probe in design
    units lands on a pixel that is wholly inside the shape it tests. */
constexpr float zoom = 4.0f;

/** A step button with every callback recording what reached it. */
struct RecordingStepButton
{
    // Index 5 makes every recorded call text carry a nonzero step number, so the comparison also
    // checks that the index reached the callback.
    RecordingStepButton()
    {
        button.setSize (36, 40);
        button.stepIndex = 5;
        button.onStepMouseDown = [this] (int step, bool right)
        { calls.add ("down " + juce::String (step) + (right ? " right" : " left")); };
        button.onStepDrag = [this] (const juce::MouseEvent& e)
        { calls.add ("drag " + juce::String (e.position.x) + "," + juce::String (e.position.y)); };
        button.onStepMouseUp = [this] { calls.add ("up"); };
        button.onStepMenu = [this] (int step) { calls.add ("menu " + juce::String (step)); };
        button.onSetLastStep = [this] (int step) { calls.add ("last " + juce::String (step)); };
    }

    StepButton button;
    juce::StringArray calls;
};

// One press gesture, its modifier flags, and the single call text it must produce on a button with
// index 5.
struct PressCase
{
    const char* gesture;
    int mods;
    const char* expectedCall;
};

// A middle press wins over everything, including ctrl and right together. Ctrl turns only a right
// press into the menu. Any press with neither a right nor a middle flag, even one with no button
// flag at all, counts as a left press.
const PressCase pressCases[] = {
    {"left press", leftButton, "down 5 left"},
    {"right press", rightButton, "down 5 right"},
    {"middle press", middleButton, "last 5"},
    {"ctrl + right press", ctrl | rightButton, "menu 5"},
    {"ctrl + middle press", ctrl | middleButton, "last 5"},
    {"ctrl + left press", ctrl | leftButton, "down 5 left"},
    {"shift + right press", shift | rightButton, "down 5 right"},
    {"middle and right together", middleButton | rightButton, "last 5"},
    {"ctrl + middle and right together", ctrl | middleButton | rightButton, "last 5"},
    {"press without a button flag", 0, "down 5 left"},
};
} // namespace

// A fresh recorder is made for each case, so calls never leak between presses. The expected array
// holds exactly one element, so a second callback answering also fails.
TEST (StepButtonMouse, EachPressReachesExactlyOneCallbackWithTheStep)
{
    for (const auto& press : pressCases)
    {
        SCOPED_TRACE (press.gesture);
        RecordingStepButton recorder;
        recorder.button.mouseDown (mouseEvent (recorder.button, juce::ModifierKeys (press.mods)));
        EXPECT_EQ (recorder.calls, juce::StringArray (press.expectedCall));
    }
}

TEST (StepButtonMouse, AnEmptyCallbackSkipsTheGestureInsteadOfFallingThrough)
{
    for (const auto& press : pressCases)
    {
        SCOPED_TRACE (press.gesture);
        RecordingStepButton recorder;
        // Leave empty the one callback this press should reach: nothing else may answer.
        const juce::String expected (press.expectedCall);
        // The callback to clear is read off the first word of the expected text, so pressCases
        // stays the only place that maps gestures to callbacks.
        if (expected.startsWith ("down"))
            recorder.button.onStepMouseDown = nullptr;
        else if (expected.startsWith ("menu"))
            recorder.button.onStepMenu = nullptr;
        else
            recorder.button.onSetLastStep = nullptr;

        recorder.button.mouseDown (mouseEvent (recorder.button, juce::ModifierKeys (press.mods)));
        EXPECT_TRUE (recorder.calls.isEmpty()) << recorder.calls.joinIntoString (", ");
    }

    // A button whose callbacks were never set must take presses, drags and releases of each kind
    // without failing. This part passes by reaching its end.
    StepButton bare;
    bare.setSize (36, 40);
    for (const auto mods : {leftButton, rightButton, middleButton, ctrl | rightButton})
    {
        bare.mouseDown (mouseEvent (bare, juce::ModifierKeys (mods)));
        bare.mouseDrag (mouseEvent (bare, juce::ModifierKeys (mods), {50.0f, 10.0f}));
        bare.mouseUp (mouseEvent (bare, juce::ModifierKeys (mods)));
    }
}

TEST (StepButtonMouse, DragsAndReleasesAreReportedWhateverTheButtonAndPosition)
{
    for (const auto mods : {leftButton, rightButton, middleButton, ctrl | rightButton})
    {
        RecordingStepButton recorder;
        // The drag has left the button, two neighbours to the right.
        recorder.button.mouseDrag (mouseEvent (recorder.button, juce::ModifierKeys (mods), {90.0f, 20.0f}));
        // Drag and release go to onStepDrag and onStepMouseUp whatever the button or modifiers.
        // The drag position is passed on as given, even outside the 36-wide button.
        recorder.button.mouseUp (mouseEvent (recorder.button, juce::ModifierKeys (mods), {90.0f, 20.0f}));
        EXPECT_EQ (recorder.calls, juce::StringArray ({"drag 90,20", "up"}));
    }
}

TEST (StepButtonMouse, ClicksNeverToggleTheButtonOrRunItsOwnClick)
{
    RecordingStepButton recorder;
    auto ownClicks = 0;
    recorder.button.onClick = [&ownClicks] { ++ownClicks; };

    // A left click, then a right click. Each press must reach onStepMouseDown and each release
    // onStepMouseUp, while the base Button's toggle state and onClick stay untouched.
    for (const auto mods : {leftButton, rightButton})
    {
        recorder.button.mouseDown (mouseEvent (recorder.button, juce::ModifierKeys (mods)));
        recorder.button.mouseUp (mouseEvent (recorder.button, juce::ModifierKeys (mods)));
    }

    EXPECT_FALSE (recorder.button.getToggleState());
    EXPECT_EQ (ownClicks, 0);
    EXPECT_EQ (recorder.calls, juce::StringArray ({"down 5 left", "up", "down 5 right", "up"}));
}

TEST (StepButtonMouse, ADragAcrossNeighboursIsReportedByTheButtonPressedFirst)
{
    // Three buttons side by side in a window on the desktop, fed real mouse events,
    // so JUCE itself decides which button hears the drag and the release.
    HeadlessWindow window ({0, 0, 3 * 36, 40});
    // Button i covers x from i * 36 to i * 36 + 36, so x 18, 54 and 90 are the centres of buttons
    // 0, 1 and 2.
    RecordingStepButton buttons[3];
    for (int i = 0; i < 3; ++i)
    {
        buttons[i].button.stepIndex = i;
        window.addAndMakeVisible (buttons[i].button);
        buttons[i].button.setBounds (i * 36, 0, 36, 40);
    }

    ASSERT_NE (window.getPeer(), nullptr);
    // Each event is stamped 50 ms after the previous one, so the events carry strictly increasing
    // times.
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (float x, int mods) {
        window.sendMouseEvent ({x, 20.0f}, juce::ModifierKeys (mods), time += 50);
    };

    // Hover over button 0, press there, drag through the centres of buttons 1 and 2, then release
    // with no button held.
    send (18.0f, 0);
    send (18.0f, leftButton);
    send (54.0f, leftButton);
    send (90.0f, leftButton);
    send (90.0f, 0);

    // The calls must hold at least a press, two drags and a release. JUCE may add more drags, so
    // only the first and last entries are pinned. Button 0 sits at x 0, so its local drag
    // positions equal the window ones.
    ASSERT_GE (buttons[0].calls.size(), 4);
    EXPECT_EQ (buttons[0].calls[0], "down 0 left");
    EXPECT_EQ (buttons[0].calls[buttons[0].calls.size() - 1], "up");
    EXPECT_TRUE (buttons[0].calls.contains ("drag 54,20"));
    EXPECT_TRUE (buttons[0].calls.contains ("drag 90,20"));
    // The neighbours hear nothing although the pointer passed over them, because JUCE keeps
    // sending a drag and its release to the component the press began on.
    EXPECT_TRUE (buttons[1].calls.isEmpty()) << buttons[1].calls.joinIntoString (", ");
    EXPECT_TRUE (buttons[2].calls.isEmpty()) << buttons[2].calls.joinIntoString (", ");
}

namespace
{
// Probe points in design units at the design size 36 x 40, each inside one shape only.
constexpr float bodyX = 8.0f, bodyY = 12.0f;                       // body, clear of the number and the marks
constexpr float topLineX = 18.0f, topLineY = 3.0f;                 // line from x 5 to 31 at y 3, 1 thick
constexpr float barX = 18.0f, barY = 35.5f;                        // playing bar (4, 34, 28, 3)
constexpr float accentX = 28.5f, accentY = 7.5f;                   // centre of the accent dot (26, 5, 5, 5)
constexpr float outsideX = 0.5f, outsideY = 20.0f;                 // the one-unit margin around the body
const juce::Rectangle<float> numberBox (5.0f, 5.0f, 26.0f, 30.0f); // where the step number is centred

// The fixture renders a 36 by 40 button with step index 5, whose number therefore reads 6.
class StepButtonPaint : public WidgetThemeFixture
{
protected:
    StepButtonPaint()
    {
        button.setSize (36, 40);
        button.stepIndex = 5;
    }

    /** The body gradient at a design height: lighter at the top edge (y 1),
        darker at the bottom edge (y 39). */
    static juce::Colour bodyAt (juce::Colour base, float y)
    {
        // The expected colour is taken at the centre of the image row the probe falls in, not at y
        // itself. For example, y 12 at zoom 4 is row 48, whose centre is 48.5 / 4 = 12.125, so the
        // mix factor is (12.125 - 1) / 38, about 0.293.
        const auto pixelCentre = (std::floor (y * zoom) + 0.5f) / zoom;
        return base.brighter (0.05f).interpolatedWith (base.darker (0.05f), (pixelCentre - 1.0f) / 38.0f);
    }

    /** How the number drawn in textColour matches text in the step number's font. */
    TextMatch numberMatch (const juce::Image& image, juce::Colour textColour, const juce::String& text) const
    {
        // Only pixels inside numberBox are compared. The expected pixels come from text drawn in
        // numberFont over the button's own bounds at the same zoom.
        return compareText (textPixels (image, zoom, textColour, 2.5f, numberBox),
                            expectedTextPixels (button.getLocalBounds(), zoom, text, numberFont, numberBox));
    }

    // An 11-point plain font with no typeface name.
    const juce::Font numberFont{juce::FontOptions (juce::String(), 11.0f, juce::Font::plain)};
    StepButton button;
};

struct CellCase
{
    const char* name;
    bool on;
    bool accented;
    bool playing;
};

// Six combinations of on, accented and playing. isActive is not set here; it is covered by its own
// test.
const CellCase activeCells[] = {
    {"off", false, false, false},         {"on", true, false, false},
    {"off accented", false, true, false}, {"off playing", false, false, true},
    {"on playing", true, false, true},    {"on accented playing", true, true, true},
};
} // namespace

TEST_F (StepButtonPaint, ActiveCellShowsOnAccentAndPlayingState)
{
    for (const auto& cell : activeCells)
    {
        SCOPED_TRACE (cell.name);
        // The fixture's button is reused across cases, so all three flags are set again each
        // round.
        button.setToggleState (cell.on, juce::dontSendNotification);
        button.isAccented = cell.accented;
        button.isPlaying = cell.playing;

        const auto image = render (button, zoom);
        keepImage (image, juce::String ("step-") + juce::String (cell.name).replaceCharacter (' ', '-'));

        const auto base = cell.on ? ThemeColours::Active : ThemeColours::ControlSurface;
        // On cells use the Active colour and a stronger top-line alpha, 0x59 against 0x26 for off
        // cells.
        const auto lineAlpha = static_cast<juce::uint8> (cell.on ? 0x59 : 0x26);

        // Two body probes, at y 12 and y 30, check the gradient's direction as well as its base
        // colour. The margin at x 0.5 must stay fully transparent.
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, bodyX, bodyY), bodyAt (base, bodyY), 3));
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, bodyX, 30.0f), bodyAt (base, 30.0f), 3));
        EXPECT_EQ (pixelAt (image, zoom, outsideX, outsideY).getAlpha(), 0);

        // When playing, the top line is the opaque indicator colour. Otherwise it is the light
        // text colour at lineAlpha, blended over the body gradient at that row.
        const auto expectedTopLine =
            cell.playing
                ? ThemeColours::PlaybackIndicator
                : seenThrough (bodyAt (base, topLineY), ThemeColours::LightText.withAlpha (lineAlpha));
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, topLineX, topLineY), expectedTopLine, 3));

        EXPECT_TRUE (colourNear (pixelAt (image, zoom, barX, barY),
                                 cell.playing ? ThemeColours::PlaybackIndicator : bodyAt (base, barY), 3));
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, accentX, accentY),
                                 cell.accented ? ThemeColours::Accent : bodyAt (base, accentY), 3));

        // Text is dark on an on cell and light otherwise, and index 5 shows as 6. At least 100 ink
        // pixels must be expected, and fewer than a tenth of them may differ.
        const auto textColour = cell.on ? ThemeColours::DarkText : ThemeColours::LightText;
        const auto match = numberMatch (image, textColour, "6");
        EXPECT_GT (match.expectedInk, 100);
        EXPECT_LT (match.mismatched, match.expectedInk / 10);
    }
}

TEST_F (StepButtonPaint, StepBeyondTheTrackLengthShowsOnlyTheDimmedCellAndNumber)
{
    button.setToggleState (true, juce::dontSendNotification);
    button.isAccented = true;
    button.isPlaying = true;
    // Every other flag is set, so the test shows that isActive false overrides all of them.
    button.isActive = false;

    const auto image = render (button, zoom);
    keepImage (image, "step-inactive-on-accented-playing");

    // The body, top-line, bar and dot probes must all show the same flat colour to within 1, so
    // none of the marks is drawn.
    const auto dimmed = ThemeColours::Background.darker (0.2f);
    for (const auto& probe : {juce::Point<float> (bodyX, bodyY), juce::Point<float> (topLineX, topLineY),
                              juce::Point<float> (barX, barY), juce::Point<float> (accentX, accentY)})
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, probe.x, probe.y), dimmed, 1)) << probe.toString();
    EXPECT_EQ (pixelAt (image, zoom, outsideX, outsideY).getAlpha(), 0);

    // The number stays visible, as light text at alpha 0x33 over the dimmed fill.
    const auto faintText =
        seenThrough (dimmed, ThemeColours::LightText.withAlpha (static_cast<juce::uint8> (0x33)));
    const auto match = numberMatch (image, faintText, "6");
    EXPECT_GT (match.expectedInk, 100);
    EXPECT_LT (match.mismatched, match.expectedInk / 10);
}

TEST_F (StepButtonPaint, CellShowsItsOneBasedStepNumber)
{
    // The cases straddle the change from one digit to two.
    const struct
    {
        int stepIndex;
        const char* text;
    } numbers[] = {{0, "1"}, {8, "9"}, {9, "10"}, {15, "16"}};

    for (const auto& number : numbers)
    {
        SCOPED_TRACE (number.text);
        button.stepIndex = number.stepIndex;
        const auto image = render (button, zoom);
        keepImage (image, juce::String ("step-number-") + number.text);

        const auto match = numberMatch (image, ThemeColours::LightText, number.text);
        EXPECT_GT (match.expectedInk, 100);
        EXPECT_LT (match.mismatched, match.expectedInk / 10);

        // The neighbouring number must not match as well: the comparison sees the digits.
        const auto other = numberMatch (image, ThemeColours::LightText, juce::String (number.stepIndex + 2));
        EXPECT_GT (other.mismatched, other.expectedInk / 4);
    }
}

TEST_F (StepButtonPaint, MarksFollowTheButtonSize)
{
    // 50 x 60: body (1, 1, 48, 58), playing bar (4, 54, 42, 3), accent dot (40, 5, 5, 5).
    button.setSize (50, 60);
    button.isAccented = true;
    button.isPlaying = true;

    const auto image = render (button, zoom);
    keepImage (image, "step-50x60");

    // The dot's centre at 42.5 puts it 5 units wide and 5 units from the right edge, as at 36
    // wide, where it spans 26 to 31.
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 42.5f, 7.5f), ThemeColours::Accent, 3));
    // The probes at 4.5 and 45.5 hit both ends of the bar, which spans x 4 to 46 at this width.
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 4.5f, 55.5f), ThemeColours::PlaybackIndicator, 3));
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 45.5f, 55.5f), ThemeColours::PlaybackIndicator, 3));
    // At 50 wide, the top line reaches x 44 and is playing-coloured there.
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 44.0f, 3.0f), ThemeColours::PlaybackIndicator, 3));
    // The top line stops three units short of the inner width: x 45 is body.
    EXPECT_FALSE (colourNear (pixelAt (image, zoom, 46.5f, 3.0f), ThemeColours::PlaybackIndicator, 40));
    // x 49.5 lies in the one-unit margin on the right, which stays transparent.
    EXPECT_EQ (pixelAt (image, zoom, 49.5f, 30.0f).getAlpha(), 0);
}

TEST_F (StepButtonPaint, ThemeChangeShowsAtTheNextPaint)
{
    button.setToggleState (true, juce::dontSendNotification);
    const auto before = pixelAt (render (button, zoom), zoom, bodyX, bodyY);

    // Paint reads ThemeColours each time, so changing only Active must change the next render.
    ThemeColours::Active = juce::Colour (0xff20a040);
    const auto after = pixelAt (render (button, zoom), zoom, bodyX, bodyY);

    EXPECT_FALSE (colourNear (before, after, 10));
    EXPECT_TRUE (colourNear (after, bodyAt (ThemeColours::Active, bodyY), 3));
}

TEST_F (StepButtonPaint, HoverBrightensAnActiveCellOnly)
{
    const struct
    {
        const char* name;
        bool on;
        bool active;
    } cells[] = {{"off", false, true}, {"on", true, true}, {"beyond the length", true, false}};

    for (const auto& cell : cells)
    {
        SCOPED_TRACE (cell.name);
        // The button sits in a window on the desktop so that the mouse can hover over it.
        HeadlessWindow window ({0, 0, 36, 40});
        StepButton hovered;
        window.fillWith (hovered);
        hovered.setToggleState (cell.on, juce::dontSendNotification);
        hovered.isActive = cell.active;
        // The mouse is put at 18, 30 in window coordinates. The assertion stops the case if JUCE
        // did not register the hover.
        window.bringUnderMouseAt ({18, 30});
        ASSERT_TRUE (hovered.isMouseOver());

        const auto image = render (hovered, zoom);
        keepImage (image,
                   juce::String ("step-hovered-") + juce::String (cell.name).replaceCharacter (' ', '-'));

        const auto base = cell.on ? ThemeColours::Active : ThemeColours::ControlSurface;
        // An active hovered cell brightens its base by 0.08 before the gradient is applied. A cell
        // beyond the length keeps the dimmed fill, hovered or not.
        const auto expected =
            cell.active ? bodyAt (base.brighter (0.08f), bodyY) : ThemeColours::Background.darker (0.2f);
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, bodyX, bodyY), expected, 3));
    }
}
