/*
 * Tests how the drum pad routes presses and how it paints. The press tests run one table of
 * presses through mouseDown, each giving a pad size, a point, button and modifier flags, and the
 * callback it must call. They check that exactly that callback fires, that no other fires in its
 * place when it is unset, and that a pad with no callbacks takes every press. The paint tests
 * render the pad at four times scale with fixed theme colours and compare probed pixels with
 * colours recomputed here. These cover the body's vertical gradient, the selection outline, the
 * corner labels and dividers, the name and note label, and the step row.
 */
#include "tests/support/ComponentTesting.h"
#include "tests/support/HeadlessWindow.h"

#include "editor/DrumPad.h"

#include <map>
#include <string>
#include <vector>

using namespace componentTesting;

namespace
{
// The size every test uses unless it sets another; at zoom 4 one design unit spans four pixels, so
// half-unit strokes can be probed at quarter-unit points.
constexpr int padWidth = 120;
constexpr int padHeight = 86;
constexpr float zoom = 4.0f;

// JUCE's colour arithmetic, written out so a swapped brighter / darker shows.
juce::Colour brighterBy (juce::Colour c, float k)
{
    // Each channel's distance from 255 is divided by 1 + k and the result truncated: with k 0.06,
    // a red of 0x20 (32) gives 255 - 223 / 1.06 = 44.6, which becomes 44. Alpha is kept.
    const auto channel = [k] (juce::uint8 v)
    { return static_cast<juce::uint8> (255.0f - (255 - v) / (1.0f + k)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Colour darkerBy (juce::Colour c, float k)
{
    // Each channel is divided by 1 + k and truncated: with k 0.09, 0x80 (128) gives 117.4, which
    // becomes 117.
    const auto channel = [k] (juce::uint8 v) { return static_cast<juce::uint8> (v / (1.0f + k)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Colour over (juce::Colour base, juce::Colour paint, int alpha)
{
    // Mixes base toward paint by alpha out of 255, which is what painting paint at that alpha over
    // an opaque base gives; 0x40 is about a quarter.
    return base.interpolatedWith (paint, static_cast<float> (alpha) / 255.0f);
}

void setPadColours()
{
    // Each role gets a distinct colour, so a probed pixel shows which role painted it. Of these
    // colours, only LightText and Selected have both red and blue above 0xa0, which inkBounds
    // relies on.
    ThemeColours::ControlSurface = juce::Colour (0xff205080);
    ThemeColours::Button = juce::Colour (0xff603020);
    ThemeColours::Active = juce::Colour (0xffe0c020);
    ThemeColours::Selected = juce::Colour (0xffff00ff);
    ThemeColours::PlaybackIndicator = juce::Colour (0xff00e0e0);
    ThemeColours::Background = juce::Colour (0xffa0b0c0);
    ThemeColours::LightText = juce::Colour (0xfff0f0f0);
}

/** The body's gradient at height y of a pad of the given height, for body colour base. */
juce::Colour bodyAt (juce::Colour base, float y, int height = padHeight)
{
    const auto top = brighterBy (base, 0.06f);
    const auto bottom = darkerBy (base, 0.09f);
    // The gradient runs from the brightened base at y 1.5 to the darkened base at y height - 1.5
    // and is clamped outside that range; at height 86 and y 43.5 the mix is 42 / 83, about 0.51.
    const auto span = static_cast<float> (height - 3);
    return top.interpolatedWith (bottom, juce::jlimit (0.0f, 1.0f, (y - 1.5f) / span));
}

class DrumPadPaintTest : public ThemeRestoringTest
{
protected:
    void SetUp() override
    {
        // Each paint test starts from an unselected 120 by 86 pad named Kick with note C2, then
        // changes fields and renders again.
        setPadColours();
        pad.setSize (padWidth, padHeight);
        pad.trackName = "Kick";
        pad.noteLabel = "C2";
    }

    juce::Image paintPad (const juce::String& keepAs = {})
    {
        auto image = render (pad, zoom);
        if (keepAs.isNotEmpty())
            keepImage (image, keepAs);
        return image;
    }

    /** Bounds in design units of the text drawn in area (design units): pixels
        clearly lighter than the body, which every text colour here is. */
    static juce::Rectangle<float> inkBounds (const juce::Image& image, juce::Rectangle<float> area)
    {
        // The area is scaled to pixels and rounded, and the pixel bounds found are divided back,
        // so results are multiples of a quarter unit.
        const auto pixels =
            boundsOfPixels (image, (area * zoom).toNearestInt(),
                            [] (juce::Colour c) { return c.getRed() > 0xa0 && c.getBlue() > 0xa0; });
        return pixels.toFloat() / zoom;
    }

    DrumPad pad;
};

// Pixels of the name and note label lie between the corner boxes and above / below the step row.
const juce::Rectangle<float> nameArea (27.0f, 5.0f, 66.0f, 38.0f);
// Both areas span x 27 to 93, between the boxes' inner edges at 26 and 94; the name area ends at y
// 43 and the note area starts at 52, clear of the step row between them.
const juce::Rectangle<float> noteArea (27.0f, 52.0f, 66.0f, 33.0f);
} // namespace

//==============================================================================
// Presses

namespace
{
// One press, with the name of the single callback it must call; names match the keys of
// recordCallbacks.
struct PressCase
{
    int width;
    int height;
    juce::Point<int> position;
    int flags;
    std::string expected; // empty: no callback
};

// Boxes at 120 x 86: SW x 4..25 y 4..25, RN x 94..115 y 4..25, M x 4..25 y 60..81, S x 94..115 y 60..81.
const std::vector<PressCase> pressCases = {
    {120, 86, {4, 4}, leftButton, "swing"},
    {120, 86, {25, 25}, leftButton, "swing"},
    {120, 86, {26, 26}, leftButton, "click"},
    {120, 86, {3, 10}, leftButton, "click"},
    {120, 86, {10, 26}, leftButton, "click"},
    {120, 86, {94, 4}, leftButton, "random"},
    {120, 86, {115, 25}, leftButton, "random"},
    {120, 86, {93, 10}, leftButton, "click"},
    {120, 86, {116, 10}, leftButton, "click"},
    {120, 86, {4, 60}, leftButton, "mute"},
    {120, 86, {25, 81}, leftButton, "mute"},
    {120, 86, {10, 59}, leftButton, "click"},
    {120, 86, {10, 82}, leftButton, "click"},
    {120, 86, {94, 60}, leftButton, "solo"},
    {120, 86, {115, 81}, leftButton, "solo"},
    {120, 86, {60, 43}, leftButton, "click"},
    {120, 86, {10, 70}, leftButton | ctrl, "exclusiveMute"},
    {120, 86, {100, 70}, leftButton | ctrl, "exclusiveSolo"},
    {120, 86, {10, 10}, leftButton | ctrl, "swing"},
    {120, 86, {100, 10}, leftButton | ctrl, "random"},
    {120, 86, {60, 43}, leftButton | ctrl, "click"},
    {120, 86, {10, 70}, middleButton, "exclusiveMute"},
    {120, 86, {100, 70}, middleButton, "exclusiveSolo"},
    {120, 86, {10, 10}, middleButton, ""},
    {120, 86, {100, 10}, middleButton, ""},
    {120, 86, {60, 43}, middleButton, ""},
    {120, 86, {60, 43}, rightButton, "rightClick"},
    {120, 86, {10, 10}, rightButton, "rightClick"},
    {120, 86, {10, 70}, rightButton | ctrl, "rightClick"},
    {120, 86, {100, 70}, rightButton | ctrl, "rightClick"},
    {120, 86, {60, 43}, rightButton | leftButton, "rightClick"},
    {120, 86, {10, 70}, middleButton | leftButton, "exclusiveMute"},
    {120, 86, {60, 43}, 0, ""},
    {120, 86, {10, 70}, ctrl, ""},
    // The right-hand and bottom boxes follow the pad's size.
    {150, 100, {124, 4}, leftButton, "random"},
    {150, 100, {123, 4}, leftButton, "click"},
    {150, 100, {145, 95}, leftButton, "solo"},
    {150, 100, {124, 73}, leftButton, "click"},
    {150, 100, {4, 74}, leftButton, "mute"},
    {150, 100, {94, 10}, leftButton, "click"},
};

/** Wires every callback of the pad to record its name, except the one left out. */
void recordCallbacks (DrumPad& pad, std::vector<std::string>& calls, const std::string& leaveOut = {})
{
    // Maps each name used in the table to the pad member it stands for, so a case's expected
    // string can be compared with the recorded calls.
    const std::map<std::string, std::function<void()>*> members = {
        {"click", &pad.onClick},
        {"mute", &pad.onMuteClick},
        {"exclusiveMute", &pad.onExclusiveMuteClick},
        {"solo", &pad.onSoloClick},
        {"exclusiveSolo", &pad.onExclusiveSoloClick},
        {"rightClick", &pad.onRightClick},
        {"swing", &pad.onSwingClick},
        {"random", &pad.onRandomClick},
    };

    // Structured bindings can't be captured in C++17, so name is copied through an init-capture.
    // calls is captured by reference and must outlive every press. The left-out callback stays
    // empty.
    for (const auto& [name, member] : members)
        if (name != leaveOut)
            *member = [&calls, name = name] { calls.push_back (name); };
}

/** The press a case describes, as the pad's mouseDown receives it. */
juce::MouseEvent pressFor (DrumPad& pad, const PressCase& c)
{
    const auto at = c.position.toFloat();
    // The case's flags are taken as a ModifierKeys bit set, so a mouse button and a modifier
    // combine with |.
    return mouseEvent (pad, juce::ModifierKeys (c.flags), at, at);
}

std::string describe (const PressCase& c)
{
    // Text for SCOPED_TRACE, so a failure inside the loop names the case's size, point and flags.
    return "pad " + std::to_string (c.width) + "x" + std::to_string (c.height) + ", press at (" +
           std::to_string (c.position.x) + ", " + std::to_string (c.position.y) + "), flags " +
           std::to_string (c.flags);
}
} // namespace

TEST (DrumPadPressTest, EachPressCallsExactlyTheCallbackOfItsButtonAndBox)
{
    for (const auto& c : pressCases)
    {
        SCOPED_TRACE (describe (c));
        // A fresh pad and record for each case, so no call can carry over from one case to the
        // next.
        DrumPad pad;
        pad.setSize (c.width, c.height);
        std::vector<std::string> calls;
        recordCallbacks (pad, calls);

        pad.mouseDown (pressFor (pad, c));

        // Cases with an empty name expect no call at all; otherwise class template argument
        // deduction builds a one-element vector of strings.
        const auto expected = c.expected.empty() ? std::vector<std::string>{} : std::vector{c.expected};
        EXPECT_EQ (calls, expected);
    }
}

TEST (DrumPadPressTest, APressWhoseCallbackIsEmptyCallsNoOtherOne)
{
    for (const auto& c : pressCases)
    {
        // Cases that expect no call are skipped: leaving nothing out would leave every callback
        // set, so they test nothing here.
        if (c.expected.empty())
            continue;

        SCOPED_TRACE (describe (c));
        DrumPad pad;
        pad.setSize (c.width, c.height);
        std::vector<std::string> calls;
        // With the expected callback unset, the pad must call nothing rather than fall back to
        // another one, such as onClick for a press in a box.
        recordCallbacks (pad, calls, c.expected);

        pad.mouseDown (pressFor (pad, c));

        // The streamed message is evaluated only when the expectation fails, so front() is never
        // read on an empty vector.
        EXPECT_TRUE (calls.empty()) << "called " << calls.front();
    }
}

// One pad takes every press in the table with all its callbacks empty; finishing without a crash
// is the whole check.
TEST (DrumPadPressTest, APadWithoutCallbacksIgnoresEveryPress)
{
    DrumPad pad;
    for (const auto& c : pressCases)
    {
        pad.setSize (c.width, c.height);
        pad.mouseDown (pressFor (pad, c));
    }
    SUCCEED();
}

TEST (DrumPadPressTest, ADoubleClickOnMuteTogglesTwice)
{
    DrumPad pad;
    pad.setSize (padWidth, padHeight);
    std::vector<std::string> calls;
    recordCallbacks (pad, calls);

    // Inside the mute box, which spans x 4 to 25 and y 60 to 81.
    const juce::Point<float> mute (10.0f, 70.0f);
    pad.mouseDown (mouseEvent (pad, juce::ModifierKeys (leftButton), mute, mute, 1));
    // The second press carries a click count of 2 and must toggle again rather than be taken as
    // part of the first.
    pad.mouseDown (mouseEvent (pad, juce::ModifierKeys (leftButton), mute, mute, 2));

    EXPECT_EQ (calls, (std::vector<std::string>{"mute", "mute"}));
}

TEST (DrumPadPressTest, ANewPadHoldsTheDocumentedDefaults)
{
    const DrumPad pad;
    EXPECT_TRUE (pad.trackName.isEmpty());
    EXPECT_TRUE (pad.noteLabel.isEmpty());
    EXPECT_FALSE (pad.isSelected || pad.isMuted || pad.isSoloed || pad.isSilenced || pad.isFlashing);
    EXPECT_TRUE (pad.isSwingEnabled);
    EXPECT_TRUE (pad.isRandomEnabled);
    EXPECT_EQ (pad.stepMask, 0u);
    EXPECT_EQ (pad.numSteps, 16);
    EXPECT_EQ (pad.playingStep, -1);
    EXPECT_TRUE (pad.showSteps);
    EXPECT_FALSE (pad.onClick || pad.onMuteClick || pad.onExclusiveMuteClick || pad.onSoloClick ||
                  pad.onExclusiveSoloClick || pad.onRightClick || pad.onSwingClick || pad.onRandomClick);
}

//==============================================================================
// Painting

TEST_F (DrumPadPaintTest, BodyColourFollowsFlashThenSilenceAsAVerticalGradient)
{
    struct Case
    {
        const char* name;
        bool flashing;
        bool silenced;
        // Points at the theme colour rather than copying it, so the value set in SetUp is read.
        juce::Colour* base;
    };
    // Flashing outranks silence: both flashing rows expect Active, whatever the silenced flag.
    const Case cases[] = {
        {"idle", false, false, &ThemeColours::ControlSurface},
        {"silenced", false, true, &ThemeColours::Button},
        {"flashing", true, false, &ThemeColours::Active},
        {"flashing-silenced", true, true, &ThemeColours::Active},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pad.isFlashing = c.flashing;
        pad.isSilenced = c.silenced;
        const auto image = paintPad (juce::String ("drumpad-") + c.name);

        // Clear of texts and the step row: above the row and below it.
        for (const float y : {40.0f, 58.0f})
            EXPECT_TRUE (colourNear (pixelAt (image, zoom, 60.0f, y), bodyAt (*c.base, y), 3)) << "y " << y;
        // The gradient runs from top to bottom, lighter at the top.
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, 40.0f, 3.5f), bodyAt (*c.base, 3.5f), 3));
    }
}

TEST_F (DrumPadPaintTest, HoverBrightensTheBodyUnlessThePadFlashes)
{
    struct Case
    {
        const char* name;
        bool flashing;
        bool silenced;
        juce::Colour expectedBase;
    };
    // Hover brightens the body colour by 0.08 before the gradient is applied; a flashing pad keeps
    // plain Active.
    const Case cases[] = {
        {"hovered", false, false, brighterBy (ThemeColours::ControlSurface, 0.08f)},
        {"hovered-silenced", false, true, brighterBy (ThemeColours::Button, 0.08f)},
        {"hovered-flashing", true, false, ThemeColours::Active},
        {"hovered-flashing-silenced", true, true, ThemeColours::Active},
    };

    // The pad sits in a window on the desktop so that the mouse can hover over it.
    HeadlessWindow window ({0, 0, padWidth, padHeight});
    window.fillWith (pad);
    window.bringUnderMouseAt ({60, 40});
    // Without the mouse over the pad, every hovered case would only repeat the idle colours, so
    // the premise is asserted first.
    ASSERT_TRUE (pad.isMouseOver());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pad.isFlashing = c.flashing;
        pad.isSilenced = c.silenced;
        const auto image = paintPad (juce::String ("drumpad-") + c.name);

        for (const float y : {40.0f, 58.0f})
            EXPECT_TRUE (colourNear (pixelAt (image, zoom, 60.0f, y), bodyAt (c.expectedBase, y), 3))
                << "y " << y;
    }
}

TEST_F (DrumPadPaintTest, SelectionOutlineCoversTheRimAndOnlyWhenSelected)
{
    // Halfway down the left edge, where the rounded corners don't reach.
    const float edgeY = 43.0f;

    auto image = paintPad();
    // Unselected: the body shows at 1.75, the faint rim at 2.75.
    EXPECT_TRUE (
        colourNear (pixelAt (image, zoom, 1.75f, edgeY), bodyAt (ThemeColours::ControlSurface, edgeY), 3));
    EXPECT_TRUE (
        colourNear (pixelAt (image, zoom, 2.75f, edgeY),
                    over (bodyAt (ThemeColours::ControlSurface, edgeY), ThemeColours::LightText, 0x1F), 3));
    // Outside the rounded body nothing is painted.
    EXPECT_EQ (pixelAt (image, zoom, 0.5f, edgeY).getAlpha(), 0);

    pad.isSelected = true;
    image = paintPad ("drumpad-selected");
    // When selected, the outline covers x 1.75 and 2.75 on the left and the matching points on the
    // top, right and bottom edges; at 3.75 the body shows again.
    for (const auto& [x, y] :
         {std::pair{1.75f, edgeY}, {2.75f, edgeY}, {60.0f, 1.75f}, {117.5f, edgeY}, {60.0f, 83.5f}})
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, x, y), ThemeColours::Selected, 3)) << x << ", " << y;
    EXPECT_TRUE (
        colourNear (pixelAt (image, zoom, 3.75f, edgeY), bodyAt (ThemeColours::ControlSurface, edgeY), 3));
}

TEST_F (DrumPadPaintTest, CornerLabelsLightInActiveWhenTheirStateIsOn)
{
    struct Corner
    {
        const char* label;
        // A pointer to member lets one loop switch any of the four flags.
        bool DrumPad::*lit;
        juce::Rectangle<float> box;
    };
    const Corner corners[] = {
        {"SW", &DrumPad::isSwingEnabled, {4, 4, 22, 22}},
        {"RN", &DrumPad::isRandomEnabled, {94, 4, 22, 22}},
        {"M", &DrumPad::isMuted, {4, 60, 22, 22}},
        {"S", &DrumPad::isSoloed, {94, 60, 22, 22}},
    };
    // A per-channel tolerance of 6 allows for antialiasing of the label's strokes.
    const auto isActive = [] (juce::Colour c) { return near (c, ThemeColours::Active, 6); };

    for (const auto& litCorner : corners)
    {
        SCOPED_TRACE (litCorner.label);
        // All four flags are cleared first, since a new pad starts with SW and RN on.
        for (const auto& corner : corners)
            pad.*(corner.lit) = false;
        pad.*(litCorner.lit) = true;
        const auto image = paintPad (juce::String ("drumpad-lit-") + litCorner.label);

        for (const auto& corner : corners)
        {
            const auto activeInk = boundsOfPixels (image, (corner.box * zoom).toNearestInt(), isActive);
            if (&corner == &litCorner)
            {
                ASSERT_FALSE (activeInk.isEmpty());
                // The lit label's Active ink, in design units, must be centred on its 22-unit box
                // within 1.5 units.
                const auto centre = (activeInk.toFloat() / zoom).getCentre();
                EXPECT_NEAR (centre.x, corner.box.getCentreX(), 1.5f);
                EXPECT_NEAR (centre.y, corner.box.getCentreY(), 1.5f);
            }
            else
            {
                EXPECT_TRUE (activeInk.isEmpty()) << corner.label << " is lit";
                // Unlit labels are still there, faint.
                const auto faint = over (bodyAt (ThemeColours::ControlSurface, corner.box.getCentreY()),
                                         ThemeColours::LightText, 0x40);
                // An unlit label is drawn in LightText at 0x40 over the idle body, taken at the
                // box's centre height.
                EXPECT_FALSE (boundsOfPixels (image, (corner.box * zoom).toNearestInt(),
                                              [faint] (juce::Colour c) { return near (c, faint, 6); })
                                  .isEmpty())
                    << corner.label << " not drawn";
            }
        }
    }
}

TEST_F (DrumPadPaintTest, DividersRunAlongTheInnerSidesOfEachBox)
{
    // Two sizes, so the right-hand and bottom boxes must follow the width and height.
    for (const auto& [width, height] : {std::pair{120, 86}, {150, 100}})
    {
        SCOPED_TRACE (std::to_string (width) + "x" + std::to_string (height));
        pad.setSize (width, height);
        const auto image = paintPad();
        const auto w = static_cast<float> (width);
        const auto h = static_cast<float> (height);

        // Points on the half-unit strokes, away from the labels.
        const juce::Point<float> onDividers[] = {
            {25.9f, 6.0f},         {6.0f, 25.9f},         // SW
            {w - 25.9f, 6.0f},     {w - 6.0f, 25.9f},     // RN
            {25.9f, h - 6.0f},     {6.0f, h - 25.9f},     // M
            {w - 25.9f, h - 6.0f}, {w - 6.0f, h - 25.9f}, // S
        };
        for (const auto point : onDividers)
        {
            // A divider is LightText at 0x40 over the gradient at that height, so the pad's own
            // height goes to bodyAt.
            const auto expected =
                over (bodyAt (ThemeColours::ControlSurface, point.y, height), ThemeColours::LightText, 0x40);
            EXPECT_TRUE (colourNear (pixelAt (image, zoom, point.x, point.y), expected, 4))
                << point.x << ", " << point.y;
        }
        // A unit further in, the body shows again.
        EXPECT_TRUE (colourNear (pixelAt (image, zoom, 27.0f, 6.0f),
                                 bodyAt (ThemeColours::ControlSurface, 6.0f, height), 3));
    }
}

TEST_F (DrumPadPaintTest, NameIsUpperCaseOnOneLineCentredAbovetheSteps)
{
    const auto upper = paintPad();
    const auto inkUpper = inkBounds (upper, nameArea);
    ASSERT_FALSE (inkUpper.isEmpty());
    EXPECT_NEAR (inkUpper.getCentreX(), 60.0f, 2.0f);
    EXPECT_NEAR (inkUpper.getCentreY(), 25.0f, 2.0f);

    pad.trackName = "kick";
    const auto lower = paintPad();
    // The name is upper-cased before it is drawn, so a lower-case name must give the same ink and
    // the same pixels.
    EXPECT_TRUE (inkBounds (lower, nameArea) == inkUpper);
    // Every third pixel each way is compared.
    for (int y = 0; y < upper.getHeight(); y += 3)
        for (int x = 0; x < upper.getWidth(); x += 3)
            ASSERT_EQ (upper.getPixelAt (x, y), lower.getPixelAt (x, y)) << x << ", " << y;

    pad.trackName = "A Much Too Long Track Name For Any Pad";
    // A name too long to fit must be squeezed onto one line within x 8 to 112, with half a unit
    // allowed for antialiasing; an ink height under 15 rules out a second line.
    const auto squeezed = inkBounds (paintPad ("drumpad-long-name"), {0, 0, 120, 44});
    ASSERT_FALSE (squeezed.isEmpty());
    EXPECT_GE (squeezed.getX(), 8.0f - 0.5f);
    EXPECT_LE (squeezed.getRight(), 112.0f + 0.5f);
    EXPECT_LT (squeezed.getHeight(), 15.0f) << "more than one line";
}

TEST_F (DrumPadPaintTest, NoteLabelSitsBetweenTheLowerBoxes)
{
    // The note label is centred at (60, 71), between the mute and solo boxes, and is less than 10
    // units high.
    auto ink = inkBounds (paintPad(), noteArea);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), 60.0f, 2.0f);
    EXPECT_NEAR (ink.getCentreY(), 71.0f, 2.0f);
    EXPECT_LT (ink.getHeight(), 10.0f);

    pad.noteLabel = "A note label far too long to fit between the boxes";
    ink = inkBounds (paintPad ("drumpad-long-note"), {0, 52, 120, 34});
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getX(), 8.0f - 0.5f);
    EXPECT_LE (ink.getRight(), 112.0f + 0.5f);
}

TEST_F (DrumPadPaintTest, SilencedTextsAreFaded)
{
    const auto brightest = [] (const juce::Image& image, juce::Rectangle<float> area)
    {
        // The brightest green value in the area measures the text, as every body colour here is
        // darker in green than LightText.
        int most = 0;
        const auto pixels = (area * zoom).toNearestInt();
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                most = std::max (most, static_cast<int> (image.getPixelAt (x, y).getGreen()));
        return most;
    };

    auto image = paintPad();
    EXPECT_NEAR (brightest (image, nameArea), ThemeColours::LightText.getGreen(), 3);
    EXPECT_NEAR (brightest (image, noteArea), ThemeColours::LightText.getGreen(), 12);

    pad.isSilenced = true;
    image = paintPad();
    const auto body = ThemeColours::Button;
    // When silenced, the name is LightText at 0x73 and the note at most 0x4C, over the silenced
    // body's gradient at their centre heights of 25 and 71.
    EXPECT_NEAR (brightest (image, nameArea),
                 over (bodyAt (body, 25.0f), ThemeColours::LightText, 0x73).getGreen(), 4);
    EXPECT_LE (brightest (image, noteArea),
               over (bodyAt (body, 71.0f), ThemeColours::LightText, 0x4C).getGreen() + 3);
}

TEST_F (DrumPadPaintTest, StepRowShowsStepsLengthAndThePlayingStep)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        int numSteps;
        int playingStep;
    };
    // Bit i of the mask is step i. In the short-track case, playing step 7 lies past numSteps 5,
    // so cell 7 must show as outside the track, not as the playing mark.
    const Case cases[] = {
        {"steps", 0b1001'0001'0001'0101u, 16, 3},
        {"short-track", 0b1111'1111'1111'1111u, 5, 7}, // the playing mark lies outside the track
        {"stopped", 0b0000'0000'1000'0001u, 12, -1},
        {"last-playing", 0b1000'0000'0000'0000u, 16, 15},
    };
    // The row's top lies 2 units below the pad's middle.
    const float rowY = padHeight * 0.5f + 2.0f; // 45

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pad.stepMask = c.mask;
        pad.numSteps = c.numSteps;
        pad.playingStep = c.playingStep;
        const auto image = paintPad (juce::String ("drumpad-row-") + c.name);

        for (int i = 0; i < 16; ++i)
        {
            // Cells sit 6 units apart from x 13 and are 4 units wide with 2-unit gaps, so the 16
            // cells span 94 units, from 13 to 107 at width 120.
            const auto x = 13.0f + 6.0f * static_cast<float> (i);
            juce::Colour expected;
            // Precedence: past the track's length wins over the playing step, which wins over the
            // mask bit.
            if (i >= c.numSteps)
                expected = darkerBy (ThemeColours::Background, 0.2f);
            else if (i == c.playingStep)
                expected = ThemeColours::PlaybackIndicator;
            else
                expected = ((c.mask >> i) & 1u) != 0 ? ThemeColours::Active : ThemeColours::Button;

            EXPECT_TRUE (colourNear (pixelAt (image, zoom, x + 2.0f, rowY + 2.0f), expected, 2))
                << "cell " << i;
            // Between the cells, and just above them, the body shows.
            EXPECT_TRUE (colourNear (pixelAt (image, zoom, x + 5.0f, rowY + 2.0f),
                                     bodyAt (ThemeColours::ControlSurface, rowY + 2.0f), 3))
                << "gap " << i;
            EXPECT_TRUE (colourNear (pixelAt (image, zoom, x + 2.0f, rowY - 0.5f),
                                     bodyAt (ThemeColours::ControlSurface, rowY - 0.5f), 3))
                << "above " << i;
        }
    }
}

TEST_F (DrumPadPaintTest, StepRowIsCentredAtOtherSizesAndHiddenWithoutShowSteps)
{
    pad.setSize (150, 100);
    pad.stepMask = 0xffffu;
    const float firstX = (150.0f - 94.0f) * 0.5f; // 28
    const float rowY = 100.0f * 0.5f + 2.0f;      // 52
    auto image = paintPad();
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, firstX + 0.5f, rowY + 0.5f), ThemeColours::Active, 2));
    EXPECT_TRUE (
        colourNear (pixelAt (image, zoom, firstX + 90.0f + 3.5f, rowY + 3.5f), ThemeColours::Active, 2));
    // Half a unit left of the first cell must be far from Active, even with a tolerance of 20.
    EXPECT_FALSE (near (pixelAt (image, zoom, firstX - 0.5f, rowY + 2.0f), ThemeColours::Active, 20));

    pad.setSize (padWidth, padHeight);
    pad.showSteps = false;
    // A playing step is set so the check also shows that a hidden row draws no playing mark.
    pad.playingStep = 2;
    image = paintPad ("drumpad-no-steps");
    for (int i = 0; i < 16; ++i)
    {
        const auto x = 13.0f + 6.0f * static_cast<float> (i) + 2.0f;
        // Probed at y 47, the cells' inside at the default height, where the body must show.
        EXPECT_TRUE (
            colourNear (pixelAt (image, zoom, x, 47.0f), bodyAt (ThemeColours::ControlSurface, 47.0f), 3))
            << "cell " << i;
    }
}

TEST_F (DrumPadPaintTest, AThemeChangeShowsAtTheNextPaint)
{
    auto image = paintPad();
    EXPECT_TRUE (
        colourNear (pixelAt (image, zoom, 60.0f, 40.0f), bodyAt (ThemeColours::ControlSurface, 40.0f), 3));

    // Colours are read at paint time: changing the theme colour between renders changes the body.
    ThemeColours::ControlSurface = juce::Colour (0xff108030);
    image = paintPad();
    EXPECT_TRUE (
        colourNear (pixelAt (image, zoom, 60.0f, 40.0f), bodyAt (ThemeColours::ControlSurface, 40.0f), 3));
}
