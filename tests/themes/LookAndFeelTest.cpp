/*
 * Tests how the Tamborix look-and-feel classes draw and which fonts and colours they provide.
 * Knobs are drawn ten times enlarged so that single pixels can be probed in design units, with
 * knobPixel turning a radius and angle into a point. Hover and press states are checked against
 * colours brightened by the rule in the case comments, with tables of expected values. Tooltips
 * are checked for their frame, their ink colour, where the text sits and how many lines long text
 * wraps into. The last tests cover font sizes and which widget colour IDs applyThemeColours sets
 * and which it leaves alone.
 */
#include "tests/support/ComponentTesting.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/themes/ThemeTestFixture.h"

#include "themes/FlatButtonLookAndFeel.h"
#include "themes/TamborixLookAndFeel.h"

#include <cmath>

using namespace componentTesting;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// JUCE's default rotary range: from lower left (216 degrees) clockwise to lower right (144 degrees).
constexpr float startAngle = 1.2f * pi;
constexpr float endAngle = 2.8f * pi;

// A 44-pixel knob, drawn ten times enlarged so its few pixels can be probed
// in design units: centre (22, 22), arc radius 15, body radius 7.
constexpr int knobSize = 44;
constexpr float zoom = 10.0f;
constexpr float centre = 22.0f;
constexpr float arcRadius = 15.0f;
constexpr float bodyRadius = 7.0f;

// Fill behind every rendering, so a pixel that is still paper means nothing was drawn there.
const juce::Colour paper (0xffffffff);

// Gives each knob part its own clearly different colour, so a probe can tell arc, track, pointer
// and body apart.
void setKnobColours()
{
    ThemeColours::Button = juce::Colour (0xff2040a0);
    ThemeColours::PlaybackIndicator = juce::Colour (0xffe02020);
    ThemeColours::KnobBodyTop = juce::Colour (0xff404040);
    ThemeColours::KnobBodyBottom = juce::Colour (0xff008000);
    ThemeColours::LightText = juce::Colour (0xffffff00);
}

/** Draws the knob into the given bounds of a canvas, all in design units. */
juce::Image renderKnobIn (juce::Rectangle<int> bounds, juce::Rectangle<int> canvas, float sliderPos,
                          juce::Slider& slider)
{
    TamborixLookAndFeel lookAndFeel;
    // The canvas is zoom times the design size, and the transform below lets drawRotarySlider keep
    // working in design units.
    auto image = zoomedCanvas (canvas, zoom);
    juce::Graphics g (image);
    g.fillAll (paper);
    g.addTransform (juce::AffineTransform::scale (zoom));
    lookAndFeel.drawRotarySlider (g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  sliderPos, startAngle, endAngle, slider);
    return image;
}

// The knob fills a 44 by 44 canvas exactly, which puts the centre at (22, 22).
juce::Image renderKnob (float sliderPos, juce::Slider& slider)
{
    const juce::Rectangle<int> square (knobSize, knobSize);
    return renderKnobIn (square, square, sliderPos, slider);
}

juce::Image renderKnob (float sliderPos)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (knobSize, knobSize);
    return renderKnob (sliderPos, slider);
}

/** The pixel under a point given in knob design units, by distance from the
    centre and angle (0 up, clockwise). */
juce::Colour knobPixel (const juce::Image& image, float radius, float angle,
                        juce::Point<float> knobCentre = {centre, centre})
{
    // Angle 0 points up and angles grow clockwise. For example, angle pi at radius 15 gives (22,
    // 37), straight below the centre.
    const auto x = knobCentre.x + radius * std::sin (angle);
    const auto y = knobCentre.y - radius * std::cos (angle);
    return pixelAt (image, zoom, x, y);
}

// The unfilled track is Button at alpha 0x59 over paper. It must be drawn over the same paper fill
// as the render for the comparison to hold.
juce::Colour trackColour()
{
    return paper.overlaidWith (ThemeColours::Button.withAlpha (static_cast<juce::uint8> (0x59)));
}

class KnobDrawing : public ThemeTestFixture, public ::testing::WithParamInterface<float>
{
};
} // namespace

TEST_P (KnobDrawing, ValueArcTrackAndPointerFollowTheValue)
{
    const auto sliderPos = GetParam();
    setKnobColours();
    const auto image = renderKnob (sliderPos);
    keepImage (image, "knob-" + juce::String (sliderPos));
    // For example, 0.5 gives 1.2 pi + 0.8 pi = 2 pi, pointing straight up.
    const auto valueAngle = startAngle + sliderPos * (endAngle - startAngle);

    // The arc's round caps reach 1.5 units past its ends; probe 2 or more units away.
    if (sliderPos > 0.0f)
    {
        EXPECT_TRUE (
            colourNear (knobPixel (image, arcRadius, startAngle + 0.15f), ThemeColours::PlaybackIndicator));
        EXPECT_TRUE (
            colourNear (knobPixel (image, arcRadius, valueAngle - 0.15f), ThemeColours::PlaybackIndicator));
    }
    // At position 1 the filled arc covers the whole range, so there is no track to check.
    if (sliderPos < 1.0f)
    {
        EXPECT_TRUE (colourNear (knobPixel (image, arcRadius, valueAngle + 0.2f), trackColour()));
        EXPECT_TRUE (colourNear (knobPixel (image, arcRadius, endAngle - 0.15f), trackColour()));
    }

    // Nothing below the knob where the range leaves its gap, nor between arc and body.
    EXPECT_TRUE (colourNear (knobPixel (image, arcRadius, pi), paper));
    // Radius 11 lies between the body at 7 and the arc at 15.
    EXPECT_TRUE (colourNear (knobPixel (image, 11.0f, valueAngle), paper));

    // The pointer runs from 0.55 to 1 times 0.65 r (2.5 to 4.55 units) along the value angle.
    EXPECT_TRUE (colourNear (knobPixel (image, 3.5f, valueAngle), ThemeColours::LightText));
    // These probes fall just before and after the pointer's ends, and on the opposite side of the
    // centre. The 40 tolerance allows for anti-aliasing next to the line.
    EXPECT_FALSE (near (knobPixel (image, 1.5f, valueAngle), ThemeColours::LightText, 40));
    EXPECT_FALSE (near (knobPixel (image, 5.5f, valueAngle), ThemeColours::LightText, 40));
    EXPECT_FALSE (near (knobPixel (image, 3.5f, valueAngle + pi), ThemeColours::LightText, 40));
}

INSTANTIATE_TEST_SUITE_P (Positions, KnobDrawing, ::testing::Values (0.0f, 0.3f, 0.5f, 1.0f));

TEST_F (ThemeTestFixture, KnobFitsTheShorterSideAroundTheCentreOfItsBounds)
{
    setKnobColours();
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (64, 44);

    // 64 x 44 at (10, 4): centre (42, 26), arc radius min (64, 44) / 2 - 7 = 15; halfway points straight up.
    const auto image = renderKnobIn ({10, 4, 64, 44}, {80, 56}, 0.5f, slider);
    keepImage (image, "knob-wide");
    const juce::Point<float> knobCentre (42.0f, 26.0f);

    EXPECT_TRUE (colourNear (knobPixel (image, arcRadius, startAngle + 0.15f, knobCentre),
                             ThemeColours::PlaybackIndicator));
    EXPECT_TRUE (colourNear (knobPixel (image, arcRadius, endAngle - 0.15f, knobCentre), trackColour()));
    EXPECT_TRUE (colourNear (knobPixel (image, 3.5f, 0.0f, knobCentre), ThemeColours::LightText));
    // At 0.5 pi and 1.5 pi (right and left), 25 units out lies inside the wider side but well past
    // the arc's radius of 15.
    for (const auto angle : {0.5f * pi, 1.5f * pi})
        EXPECT_TRUE (colourNear (knobPixel (image, 25.0f, angle, knobCentre), paper))
            << "the arc keeps to the shorter side";
}

namespace
{
struct KnobBodyCase
{
    bool hovered;
    // Worked examples of the rule: 0x40 is 64, and 255 - 191 / 1.12 is about 84.5, which truncates
    // to 84 (0x54). With 0.2 it is about 95.8, giving 95 (0x5f).
    juce::uint32 top;    // KnobBodyTop 0xff404040 brightened by 0.12, or 0.2 under the mouse:
    // Hovered: 0x80 becomes 255 - 127 / 1.08, about 137.4, so 137 (0x89). Zero becomes 255 - 255 /
    // 1.08, about 18.9, so 18 (0x12).
    juce::uint32 bottom; // KnobBodyBottom 0xff008000 as it is, or brightened by 0.08;
                         // v -> 255 - (255 - v) / (1 + k), truncated
};

void PrintTo (const KnobBodyCase& testCase, std::ostream* stream)
{
    *stream << (testCase.hovered ? "hovered" : "idle");
}

class KnobBodyShading : public ThemeTestFixture, public ::testing::WithParamInterface<KnobBodyCase>
{
};
} // namespace

TEST_P (KnobBodyShading, ShadesFromBrightenedTopToBottom)
{
    const auto& testCase = GetParam();
    setKnobColours();

    // The knob sits in a window on the desktop so that the mouse can hover over it.
    HeadlessWindow window ({0, 0, knobSize, knobSize});
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    window.fillWith (slider);
    if (testCase.hovered)
        window.bringUnderMouseAt ({22, 40});
    // The hover state comes from the slider actually placed in the window; the drawing below uses
    // that slider.
    ASSERT_EQ (slider.isMouseOver (false), testCase.hovered);

    // Point to the right so the pointer stays clear of the probes above and below the centre.
    const auto image = renderKnob ((2.5f * pi - startAngle) / (endAngle - startAngle), slider);
    keepImage (image, testCase.hovered ? "knob-hovered" : "knob-idle");

    const juce::Colour top (testCase.top);
    const juce::Colour bottom (testCase.bottom);
    for (const float y : {16.0f, 22.0f, 28.0f})
    {
        const auto pixelRow = static_cast<int> (y * zoom);
        // This is the sampled row's centre as a fraction of the body's 14-unit height from its top
        // at y = 15. Row 160 gives (16.05 - 15) / 14 = 0.075, row 220 about 0.504 and row 280
        // about 0.932.
        const auto proportion =
            ((static_cast<float> (pixelRow) + 0.5f) / zoom - (centre - bodyRadius)) / (2.0f * bodyRadius);
        const auto pixel = image.getPixelAt (static_cast<int> (centre * zoom), pixelRow);
        EXPECT_TRUE (colourNear (pixel, top.interpolatedWith (bottom, proportion), 3)) << "y " << y;
    }
}

INSTANTIATE_TEST_SUITE_P (HoverStates, KnobBodyShading,
                          ::testing::Values (KnobBodyCase{false, 0xff545454, 0xff008000},
                                             KnobBodyCase{true, 0xff5f5f5f, 0xff128912}));

TEST_F (ThemeTestFixture, TooltipIsFramedAndWritesInLightText)
{
    ThemeColours::Button = juce::Colour (0xff000000);
    ThemeColours::Text = juce::Colour (0xff00ff00);
    ThemeColours::LightText = juce::Colour (0xffffff00);
    constexpr int width = 240;
    constexpr int height = 40;

    TamborixLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, "Swing of the whole pattern", width, height);
    }
    keepImage (image, "tooltip");

    // The four corner and edge points lie on the frame, which must be drawn in Text.
    for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, height - 1}, {width / 2, 0}, {0, height / 2}})
        EXPECT_TRUE (colourNear (image.getPixelAt (x, y), ThemeColours::Text)) << x << ", " << y;
    // Three pixels in from the edge lies inside the frame but outside the text, so it shows the
    // Button fill.
    EXPECT_TRUE (colourNear (image.getPixelAt (3, height / 2), ThemeColours::Button));

    // Text pixels are blends of LightText over Button, and lie inside the inset text area.
    juce::Rectangle<int> inked;
    int brightest = 0;
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Pixels with neither red nor green are taken as black Button background and skipped.
            if (pixel.getRed() == 0 && pixel.getGreen() == 0)
                continue;
            // Yellow LightText blended over black keeps blue at 0 and red close to green.
            EXPECT_EQ (pixel.getBlue(), 0);
            EXPECT_NEAR (pixel.getRed(), pixel.getGreen(), 1);
            brightest = std::max (brightest, static_cast<int> (pixel.getRed()));
            // Grows a box around every inked pixel, starting from the first one found.
            inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({x, y, 1, 1});
        }

    // At least one glyph pixel must be nearly full LightText, not only faint anti-aliasing.
    EXPECT_GE (brightest, 200);
    EXPECT_GE (inked.getX(), 8);
    EXPECT_LE (inked.getX(), 10) << "left-justified from x = 8";
    EXPECT_GE (inked.getY(), 4);
    EXPECT_LE (inked.getBottom(), height - 4);
    EXPECT_NEAR (inked.getCentreY(), height / 2, 2) << "centred vertically";
}

TEST_F (ThemeTestFixture, TooltipFitsLongTextIntoThreeLines)
{
    constexpr int width = 200;
    constexpr int height = 120;
    TamborixLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (
            g,
            "MIDI learn: the next note or controller that arrives picks this knob, and later ones "
            "of the same kind set it; right-click again to clear the binding or to learn anew",
            width, height);
    }
    keepImage (image, "tooltip-long");

    int lines = 0;
    bool inLine = false;
    // Counts text lines as runs of rows that hold any non-Button pixel. Each blank row followed by
    // an inked row starts a new line. The outer row and column on each side are skipped.
    for (int y = 1; y < height - 1; ++y)
    {
        bool inked = false;
        for (int x = 1; x < width - 1 && !inked; ++x)
            inked = image.getPixelAt (x, y) != ThemeColours::Button;
        lines += (inked && !inLine) ? 1 : 0;
        inLine = inked;
    }
    EXPECT_EQ (lines, 3);
}

namespace
{
struct FlatButtonCase
{
    bool highlighted;
    bool down;
    // From the table, highlighted uses k = 0.1 (0x20 becomes 255 - 223 / 1.1, about 52.3, so 52,
    // which is 0x34). Down uses k = 0.2 (255 - 223 / 1.2, about 69.2, so 69, which is 0x45). When
    // both hold, down decides.
    juce::uint32 fill; // Button 0xff2040a0 brightened: v -> 255 - (255 - v) / (1 + k), truncated
};

void PrintTo (const FlatButtonCase& testCase, std::ostream* stream)
{
    *stream << (testCase.highlighted ? "highlighted" : "idle") << (testCase.down ? ", down" : "");
}

class FlatButtonDrawing : public ThemeTestFixture, public ::testing::WithParamInterface<FlatButtonCase>
{
};

juce::Image renderFlatButton (int width, int height, bool highlighted, bool down)
{
    FlatButtonLookAndFeel lookAndFeel;
    juce::TextButton button ("Settings");
    button.setSize (width, height);

    // The image is at least 4 by 4 even for a narrower button, so the blank-drawing test still has
    // pixels to check.
    juce::Image image (juce::Image::ARGB, std::max (width, 4), std::max (height, 4), true);
    juce::Graphics g (image);
    g.fillAll (paper);
    // The colour the button asks for is not used: the theme decides.
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    return image;
}
} // namespace

TEST_P (FlatButtonDrawing, FillsInsetRoundedRectangleBrightenedByState)
{
    const auto& testCase = GetParam();
    ThemeColours::Button = juce::Colour (0xff2040a0);
    const auto image = renderFlatButton (40, 20, testCase.highlighted, testCase.down);
    keepImage (image, juce::String ("flat-button-") + (testCase.highlighted ? "over" : "idle") +
                          (testCase.down ? "-down" : ""));
    const juce::Colour fill (testCase.fill);

    // The centre, a point just inside each side and one just inside the top must all be the fill
    // colour; the tolerance of 1 allows for rounding.
    EXPECT_TRUE (colourNear (image.getPixelAt (20, 10), fill, 1));
    EXPECT_TRUE (colourNear (image.getPixelAt (1, 10), fill, 1));
    EXPECT_TRUE (colourNear (image.getPixelAt (38, 10), fill, 1));
    EXPECT_TRUE (colourNear (image.getPixelAt (20, 1), fill, 1));
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 10), paper)) << "one pixel inset";
    EXPECT_TRUE (colourNear (image.getPixelAt (39, 10), paper));
    EXPECT_TRUE (colourNear (image.getPixelAt (20, 19), paper));
    // The corner pixel is inside the inset bounds but outside the rounded outline, so it stays far
    // from the fill.
    EXPECT_FALSE (near (image.getPixelAt (1, 1), fill, 10)) << "rounded corner";
}

INSTANTIATE_TEST_SUITE_P (States, FlatButtonDrawing,
                          ::testing::Values (FlatButtonCase{false, false, 0xff2040a0},
                                             FlatButtonCase{true, false, 0xff3451a8},
                                             FlatButtonCase{false, true, 0xff455faf},
                                             FlatButtonCase{true, true, 0xff455faf}));

TEST_F (ThemeTestFixture, FlatButtonNarrowerThanTwoPixelsDrawsNothing)
{
    const auto image = renderFlatButton (1, 20, false, false);

    // ASSERT stops at the first wrong pixel, so one failure does not report a thousand.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_TRUE (colourNear (image.getPixelAt (x, y), paper)) << x << ", " << y;
}

TEST (TamborixLookAndFeelFonts, ButtonFontIsHalfTheHeightUpTo14AndMenuFontIsRegular14)
{
    TamborixLookAndFeel lookAndFeel;
    juce::TextButton button;

    // The font height is half the button height, capped at 14. For example, 29 gives 14.5, capped
    // to 14, and 27 gives 13.5.
    for (const auto& [buttonHeight, fontHeight] :
         {std::pair{40, 14.0f}, {29, 14.0f}, {27, 13.5f}, {20, 10.0f}})
    {
        const auto font = lookAndFeel.getTextButtonFont (button, buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), fontHeight) << "button height " << buttonHeight;
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 14.0f);
    EXPECT_EQ (menuFont.getTypefaceStyle(), "Regular");
    EXPECT_EQ (menuFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST_F (ThemeTestFixture, ApplyThemeColoursSetsTheTwelveWidgetColours)
{
    setDistinctColours();
    juce::LookAndFeel_V4 lookAndFeel;
    // A fresh LookAndFeel_V4 keeps JUCE's own colours, which serve as the reference for IDs that
    // applyThemeColours must not change.
    const juce::LookAndFeel_V4 untouched;

    applyThemeColours (lookAndFeel);

    using namespace ThemeColours;
    const std::pair<int, const juce::Colour*> expected[] = {
        {juce::TextButton::buttonColourId, &Button},
        {juce::TextButton::buttonOnColourId, &Highlight},
        {juce::TextButton::textColourOffId, &LightText},
        {juce::TextButton::textColourOnId, &LightText},
        {juce::Label::textColourId, &Text},
        {juce::Slider::thumbColourId, &PlaybackIndicator},
        {juce::Slider::rotarySliderFillColourId, &PlaybackIndicator},
        {juce::Slider::rotarySliderOutlineColourId, &Button},
        {juce::PopupMenu::backgroundColourId, &Button},
        {juce::PopupMenu::textColourId, &LightText},
        {juce::PopupMenu::highlightedBackgroundColourId, &Active},
        {juce::PopupMenu::highlightedTextColourId, &DarkText},
    };
    for (const auto& [colourId, themeColour] : expected)
        EXPECT_EQ (lookAndFeel.findColour (colourId), *themeColour) << juce::String::toHexString (colourId);

    const int otherColourIds[] = {juce::Label::backgroundColourId, juce::Slider::trackColourId,
                                  juce::TooltipWindow::backgroundColourId,
                                  juce::ResizableWindow::backgroundColourId};
    for (const auto colourId : otherColourIds)
        EXPECT_EQ (lookAndFeel.findColour (colourId), untouched.findColour (colourId))
            << "others keep JUCE's scheme";
}
