/*
 * Checks how PatternButton handles the mouse and how it paints. The mouse tests call mouseDown,
 * mouseDrag and mouseUp directly and record which callbacks fire, with the pattern index each one
 * receives. The paint tests render the button four times enlarged through WidgetThemeFixture and
 * read pixels at probe points given in design units, comparing them with theme colours. The number
 * test compares the text pixels against text drawn in several ways: bold and padded, without the
 * leading zero, and in a plain font.
 */
#include "tests/support/ComponentTesting.h"
#include "tests/support/HeadlessWindow.h"

#include "editor/PatternButton.h"

using namespace componentTesting;

namespace
{
/** Widgets are rendered this many times enlarged, so that a probe in design
    units lands on a pixel that is wholly inside the shape it tests. */
constexpr float zoom = 4.0f;

// Logs each callback as "click 7" or "right 7", so a test can compare both the order of calls and
// the index the button passes.
struct RecordingPatternButton
{
    RecordingPatternButton()
    {
        button.setSize (48, 32);
        button.patternIndex = 7;
        button.onClick = [this] (int pattern) { calls.add ("click " + juce::String (pattern)); };
        button.onRightClick = [this] (int pattern) { calls.add ("right " + juce::String (pattern)); };
    }

    PatternButton button;
    juce::StringArray calls;
};

struct ReleaseCase
{
    const char* gesture;
    int mods;
    const char* expectedCall; // empty: nothing
};

// Ctrl changes nothing. With both the left and right flags set, only the right-click call is
// expected, and a middle release or a release with no button flag calls neither.
const ReleaseCase releaseCases[] = {
    {"left release", leftButton, "click 7"},
    {"right release", rightButton, "right 7"},
    {"ctrl + left release", ctrl | leftButton, "click 7"},
    {"ctrl + right release", ctrl | rightButton, "right 7"},
    {"left and right released together", leftButton | rightButton, "right 7"},
    {"middle release", middleButton, ""},
    {"release without a button flag", 0, ""},
};
} // namespace

TEST (PatternButtonMouse, ReleaseActsAndPressDoesNothing)
{
    // A new recorder for each case keeps calls from one gesture out of the next.
    for (const auto& release : releaseCases)
    {
        SCOPED_TRACE (release.gesture);
        RecordingPatternButton recorder;
        const juce::ModifierKeys mods (release.mods);

        recorder.button.mouseDown (mouseEvent (recorder.button, mods));
        recorder.button.mouseDrag (mouseEvent (recorder.button, mods, {20.0f, 12.0f}));
        // Printing the log on failure shows which callback fired too early.
        EXPECT_TRUE (recorder.calls.isEmpty()) << recorder.calls.joinIntoString (", ");

        recorder.button.mouseUp (mouseEvent (recorder.button, mods));
        const juce::String expected (release.expectedCall);
        // An empty expected string means an empty log, not a log holding one empty string.
        EXPECT_EQ (recorder.calls, expected.isEmpty() ? juce::StringArray() : juce::StringArray (expected));
    }
}

TEST (PatternButtonMouse, ReleaseOffTheButtonStillCounts)
{
    RecordingPatternButton recorder;
    // Outside the 48 x 32 bounds. Neither release follows a press.
    const juce::Point<float> farAway (300.0f, -80.0f);

    recorder.button.mouseUp (mouseEvent (recorder.button, juce::ModifierKeys (leftButton), farAway));
    recorder.button.mouseUp (mouseEvent (recorder.button, juce::ModifierKeys (rightButton), farAway));

    EXPECT_EQ (recorder.calls, juce::StringArray ({"click 7", "right 7"}));
}

// When one callback is null, its gesture does not fall back to the other callback.
TEST (PatternButtonMouse, AnEmptyCallbackSkipsTheGesture)
{
    RecordingPatternButton onlyClick;
    onlyClick.button.onRightClick = nullptr;
    onlyClick.button.mouseUp (mouseEvent (onlyClick.button, juce::ModifierKeys (rightButton)));
    EXPECT_TRUE (onlyClick.calls.isEmpty());

    RecordingPatternButton onlyRightClick;
    onlyRightClick.button.onClick = nullptr;
    onlyRightClick.button.mouseUp (mouseEvent (onlyRightClick.button, juce::ModifierKeys (leftButton)));
    EXPECT_TRUE (onlyRightClick.calls.isEmpty());
}

namespace
{
class PatternButtonPaint : public WidgetThemeFixture
{
protected:
    PatternButtonPaint() { button.setSize (48, 32); }

    PatternButton button;
};

// Probe points in design units at the design size 48 x 32.
const juce::Point<float> bodyProbe (10.0f, 8.0f); // clear of the number and the marks
// Half a unit from the left edge, at zoomed pixel 2; the button must leave this spot fully
// transparent.
const juce::Point<float> outsideProbe (0.5f, 16.0f);
// Playing bar (4, 27, 40, 3), square corners: its corner pixels are wholly covered.
const juce::Point<float> barProbes[] = {{24.0f, 28.5f}, {4.0f, 27.0f}, {43.8f, 27.0f}};
// Queued outline: (2, 2, 44, 28) stroked 2 wide, so each edge covers one unit either side.
const juce::Point<float> outlineProbes[] = {{2.0f, 16.0f}, {24.0f, 2.0f}, {45.8f, 16.0f}, {1.2f, 16.0f}};
const juce::Point<float> dotProbe (7.5f, 25.5f); // centre of the content dot (6, 24, 3, 3)

struct DisplayCase
{
    const char* name;
    bool selected;
    bool playing;
    bool queued;
    bool content;
};

// The last case sets every flag at once, to show that no mark hides another.
const DisplayCase displayCases[] = {
    {"empty", false, false, false, false},
    {"content", false, false, false, true},
    {"selected content", true, false, false, true},
    {"selected empty", true, false, false, false},
    {"playing", false, true, false, false},
    {"queued", false, false, true, false},
    {"selected playing queued content", true, true, true, true},
};
} // namespace

TEST_F (PatternButtonPaint, ShowsSelectedPlayingQueuedAndContentFlags)
{
    for (const auto& display : displayCases)
    {
        SCOPED_TRACE (display.name);
        button.isSelected = display.selected;
        button.isPlaying = display.playing;
        button.isQueued = display.queued;
        button.hasContent = display.content;

        const auto image = render (button, zoom);
        // Spaces become hyphens, so "selected empty" is saved as "pattern-selected-empty".
        keepImage (image,
                   juce::String ("pattern-") + juce::String (display.name).replaceCharacter (' ', '-'));

        // Only selection changes the body fill. When its flag is off, each bar and outline probe
        // must show this fill, which also proves nothing else is drawn there.
        const auto fill = display.selected ? ThemeColours::Active : ThemeColours::Button;
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, bodyProbe.x, bodyProbe.y), fill, 1));
        EXPECT_EQ (pixelAt (image, zoom, outsideProbe.x, outsideProbe.y).getAlpha(), 0);

        for (const auto& probe : barProbes)
            EXPECT_TRUE (colourNear (pixelAt (image, zoom, probe.x, probe.y),
                                     display.playing ? ThemeColours::PlaybackIndicator : fill, 1))
                << "bar " << probe.toString();

        for (const auto& probe : outlineProbes)
            EXPECT_TRUE (colourNear (pixelAt (image, zoom, probe.x, probe.y),
                                     display.queued ? ThemeColours::PlaybackIndicator : fill, 1))
                << "outline " << probe.toString();

        // The dot is dark on the selected fill and uses the indicator colour otherwise.
        const auto dotColour = display.selected ? ThemeColours::DarkText : ThemeColours::PlaybackIndicator;
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, dotProbe.x, dotProbe.y),
                                 display.content ? dotColour : fill, 1));
    }
}

TEST_F (PatternButtonPaint, ShowsTheTwoDigitPatternNumberInBold)
{
    const struct
    {
        int patternIndex;
        bool selected;
        const char* text;
    } numbers[] = {{0, false, "01"}, {8, true, "09"}, {9, false, "10"}, {15, true, "16"}};

    const juce::Rectangle<float> wholeButton (0.0f, 0.0f, 48.0f, 32.0f);
    const juce::Font bold (juce::FontOptions (juce::String(), "Bold", 14.0f));
    const juce::Font plain (juce::FontOptions (juce::String(), 14.0f, juce::Font::plain));

    for (const auto& number : numbers)
    {
        SCOPED_TRACE (number.text);
        button.patternIndex = number.patternIndex;
        button.isSelected = number.selected;

        const auto image = render (button, zoom);
        keepImage (image, juce::String ("pattern-number-") + number.text);

        const auto textColour = number.selected ? ThemeColours::DarkText : ThemeColours::LightText;
        const auto shown = textPixels (image, zoom, textColour, 3.5f, wholeButton);

        const auto match = compareText (
            shown, expectedTextPixels (button.getLocalBounds(), zoom, number.text, bold, wholeButton));
        // At least 100 ink pixels rule out an empty match, and fewer than a tenth of them may
        // differ.
        EXPECT_GT (match.expectedInk, 100);
        EXPECT_LT (match.mismatched, match.expectedInk / 10);

        // Index 0 gives "1" against "01". For indexes 9 and 15 the two strings are the same, so
        // this check is skipped.
        const auto unpadded = juce::String (number.patternIndex + 1);
        if (unpadded != number.text)
        {
            const auto withoutZero = compareText (
                shown, expectedTextPixels (button.getLocalBounds(), zoom, unpadded, bold, wholeButton));
            EXPECT_GT (withoutZero.mismatched, match.expectedInk / 3);
        }

        const auto thin = compareText (
            shown, expectedTextPixels (button.getLocalBounds(), zoom, number.text, plain, wholeButton));
        // Plain text must differ by more than twice the bold mismatch plus a tenth of the ink, so
        // a number that matches only loosely still cannot pass as bold.
        EXPECT_GT (thin.mismatched, 2 * match.mismatched + match.expectedInk / 10) << "not bold";
    }
}

TEST_F (PatternButtonPaint, MarksFollowTheButtonSize)
{
    // 60 x 40: body (1, 1, 58, 38), playing bar (4, 35, 52, 3), content dot (6, 32, 3, 3).
    button.setSize (60, 40);
    button.isPlaying = true;
    button.hasContent = true;

    const auto image = render (button, zoom);
    keepImage (image, "pattern-60x40");

    // Top-left corner of the bar (4, 35).
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 4.0f, 35.0f), ThemeColours::PlaybackIndicator, 1));
    // Just inside the bar's far corner at (56, 38).
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 55.8f, 37.8f), ThemeColours::PlaybackIndicator, 1));
    // Just past the bar's right end at 56, where the plain button fill shows.
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 56.2f, 36.0f), ThemeColours::Button, 1));
    // Centre of the content dot (6, 32, 3, 3).
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 7.5f, 33.5f), ThemeColours::PlaybackIndicator, 1));
}

TEST_F (PatternButtonPaint, HoverBrightensTheFill)
{
    for (const auto selected : {false, true})
    {
        SCOPED_TRACE (selected ? "selected" : "not selected");
        // The button sits in a window on the desktop so that the mouse can hover over it.
        HeadlessWindow window ({0, 0, 48, 32});
        PatternButton hovered;
        window.fillWith (hovered);
        hovered.isSelected = selected;
        window.bringUnderMouseAt ({40, 8});
        // Without a real hover the brightened colour could not appear, so the case stops here.
        ASSERT_TRUE (hovered.isMouseOver());

        const auto image = render (hovered, zoom);
        keepImage (image, selected ? "pattern-hovered-selected" : "pattern-hovered");

        const auto fill = selected ? ThemeColours::Active : ThemeColours::Button;
        // Hover brightens the fill by 0.08 whether or not the button is selected.
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, bodyProbe.x, bodyProbe.y), fill.brighter (0.08f), 1));
    }
}
