/*
 * Checks the about popup's size, where its OK button sits as the box is resized, that OK deletes
 * the popup and takes it out of its parent, and that five lines of text are drawn centred in fixed
 * rectangles over the background. Painting is checked on rendered snapshots in two ways: by
 * scanning pixels for ink, or by comparing them with the same text drawn directly through
 * juce::Graphics. SetUp gives every test a light background and dark text, so the red channel
 * alone tells ink from background.
 */
#include "tests/support/ComponentTesting.h"

#include "editor/AboutPopup.h"
#include "themes/EmbeddedFont.h"
#include "themes/TamborixLookAndFeel.h"

using namespace componentTesting;

namespace
{
// Snapshots are taken at twice size, so one popup unit covers two by two pixels; probes multiply
// popup units by this and rowsWithInk divides pixel rows by it.
constexpr float zoom = 2.0f;

// The background's red channel lies well above the 0x90 ink threshold used below, and the text's
// lies well below it.
void setAboutColours()
{
    ThemeColours::Background = juce::Colour (0xffe8e0d0);
    ThemeColours::Text = juce::Colour (0xff102060);
}

/** Rows (in popup units) that hold text: pixels clearly darker than the background. */
std::vector<bool> rowsWithInk (const juce::Image& image, int fromX, int toX)
{
    // One flag per popup-unit row: the 460-pixel-high snapshot gives 230 rows, and pixel rows 2k
    // and 2k+1 both mark row k.
    std::vector<bool> rows (static_cast<size_t> (image.getHeight() / zoom), false);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = static_cast<int> (fromX * zoom); x < static_cast<int> (toX * zoom); ++x)
            if (image.getPixelAt (x, y).getRed() < 0x90)
                rows[static_cast<size_t> (y / zoom)] = true;
    return rows;
}

class AboutPopupTest : public ThemeRestoringTest
{
protected:
    void SetUp() override { setAboutColours(); }
};
} // namespace

// The button keeps its 80 by 26 size, with x at (width - 80) / 2 and its bottom 14 units above the
// box's: 320 by 230 gives (120, 190) and 400 by 300 gives (160, 260).
TEST_F (AboutPopupTest, HasItsSizeAndACentredOkButtonAtTheBottom)
{
    AboutPopup popup;
    EXPECT_EQ (popup.getWidth(), 320);
    EXPECT_EQ (popup.getHeight(), 230);

    auto* ok = findButton (popup, "OK");
    ASSERT_NE (ok, nullptr);
    EXPECT_TRUE (ok->isVisible());
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (120, 190, 80, 26));

    popup.setSize (400, 300);
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (160, 260, 80, 26));

    // Odd widths round the left edge toward zero.
    popup.setSize (321, 100);
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (120, 60, 80, 26));
}

TEST_F (AboutPopupTest, OkDeletesThePopupAndTakesItOutOfItsParent)
{
    juce::Component editor;
    editor.setSize (956, 290);
    auto* popup = new AboutPopup();
    editor.addAndMakeVisible (popup);
    // SafePointer turns null when the popup is deleted, so the deletion can be observed without
    // touching freed memory.
    juce::Component::SafePointer<AboutPopup> watch (popup);

    auto* ok = findButton (*popup, "OK");
    ASSERT_NE (ok, nullptr);
    ASSERT_TRUE (ok->onClick);
    // The handler is called directly, so only the click's effect is tested, not how a mouse press
    // reaches the button.
    ok->onClick();

    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

TEST_F (AboutPopupTest, PaintsTheBackgroundAndFiveCentredLinesInTheirRectangles)
{
    AboutPopup popup;
    TamborixLookAndFeel lookAndFeel;
    popup.setLookAndFeel (&lookAndFeel);
    const auto image = render (popup, zoom);
    keepImage (image, "about-popup");
    // The look and feel is declared after the popup and so is destroyed first; detaching it here
    // keeps the popup from holding a dangling pointer to it.
    popup.setLookAndFeel (nullptr);

    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 3.0f, 3.0f), ThemeColours::Background, 1));
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 316.0f, 100.0f), ThemeColours::Background, 1));

    // Text in the colour Text: the darkest pixel of the title is that colour.
    int darkest = 255;
    // The title rectangle in pixels. Antialiased edges blend toward the background, so the
    // smallest red value found is the solid text colour.
    for (int y = static_cast<int> (15 * zoom); y < static_cast<int> (55 * zoom); ++y)
        for (int x = static_cast<int> (20 * zoom); x < static_cast<int> (300 * zoom); ++x)
            darkest = std::min (darkest, static_cast<int> (image.getPixelAt (x, y).getRed()));
    EXPECT_NEAR (darkest, ThemeColours::Text.getRed(), 3);

    // Each line's ink lies in its own rectangle's rows; the gaps between stay empty.
    const auto rows = rowsWithInk (image, 0, 320);
    const auto inkIn = [&rows] (int from, int to)
    {
        for (int y = from; y < to; ++y)
            if (rows[static_cast<size_t> (y)])
                return true;
        return false;
    };
    struct Line
    {
        const char* name;
        int top;
        int height;
    };
    // Top and height of each line's rectangle, in popup units. The gaps between these rectangles,
    // and the rows from 185 to the button's top at 190, must stay free of ink.
    const Line lines[] = {
        {"title", 15, 40}, {"version", 65, 20}, {"credit", 105, 20}, {"address", 135, 20}, {"font", 165, 20}};
    int previousBottom = 0;
    for (const auto& line : lines)
    {
        EXPECT_TRUE (inkIn (line.top, line.top + line.height)) << line.name << " missing";
        EXPECT_FALSE (inkIn (previousBottom, line.top)) << "ink above " << line.name;
        previousBottom = line.top + line.height;
    }
    EXPECT_FALSE (inkIn (185, 190)) << "ink between the last line and the button";

    // Lines are centred horizontally on the popup's middle.
    for (const auto& line : lines)
    {
        // The rectangle is scaled to pixels by the integer zoom, so the band for the title runs
        // from pixel row 30 to 110.
        const auto ink = boundsOfPixels (
            image, juce::Rectangle<int> (0, line.top, 320, line.height) * static_cast<int> (zoom),
            [] (juce::Colour c) { return c.getRed() < 0x90; });
        ASSERT_FALSE (ink.isEmpty()) << line.name;
        // The centre of the ink's bounding box, in popup units, must lie within 2 units of the
        // popup's middle at 160.
        EXPECT_NEAR (ink.toFloat().getCentreX() / zoom, 160.0f, 2.0f) << line.name;
    }
}

TEST_F (AboutPopupTest, TitleVersionAndFontLinesReadTheirTextsInTheirFonts)
{
    // Each line compared with the same text drawn the way the box should draw it.
    AboutPopup popup;
    // Rendered at scale 1, so its pixels line up one to one with the 320 by 230 reference image.
    const auto image = render (popup, 1.0f);

    const auto titleTypeface = createEmbeddedFontTypeface();
    ASSERT_NE (titleTypeface, nullptr);
    // The title uses the embedded typeface at height 26; the other lines use the default face at
    // 13.
    const juce::Font titleFont (juce::FontOptions (titleTypeface).withHeight (26.0f));
    const juce::Font lineFont (juce::FontOptions (juce::String(), 13.0f, juce::Font::plain));

    const struct
    {
        const char* text;
        juce::Font font;
        juce::Rectangle<int> area;
    } lines[] = {{"TAMBORIX", titleFont, {20, 15, 280, 40}},
                 {"Version 1.0.0", lineFont, {20, 65, 280, 20}},
                 {"Uses Gugi Regular font (Google Fonts)", lineFont, {20, 165, 280, 20}}};

    for (const auto& line : lines)
    {
        SCOPED_TRACE (line.text);
        juce::Image expected (juce::Image::ARGB, 320, 230, true);
        {
            juce::Graphics g (expected);
            g.fillAll (ThemeColours::Background);
            g.setColour (ThemeColours::Text);
            g.setFont (line.font);
            g.drawText (line.text, line.area, juce::Justification::centred, true);
        }

        // Only pixels inside the line's rectangle are compared. A single difference fails the
        // line, so font, colour, justification and rectangle must all match exactly.
        int differing = 0;
        for (int y = line.area.getY(); y < line.area.getBottom(); ++y)
            for (int x = line.area.getX(); x < line.area.getRight(); ++x)
                if (image.getPixelAt (x, y) != expected.getPixelAt (x, y))
                    ++differing;
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (AboutPopupTest, TextsKeepTheirFixedRectanglesWhenTheBoxIsResized)
{
    AboutPopup popup;
    const auto fixedSize = render (popup, zoom);
    popup.setSize (400, 300);
    const auto resized = render (popup, zoom);

    // Above the OK button the larger box shows exactly what the fixed size showed,
    // and nothing to the right of the original 320 units.
    const auto textRows = static_cast<int> (190 * zoom);
    for (int y = 0; y < textRows; ++y)
    {
        for (int x = 0; x < fixedSize.getWidth(); ++x)
            ASSERT_EQ (resized.getPixelAt (x, y), fixedSize.getPixelAt (x, y)) << x << ", " << y;
        // The columns that the fixed-size snapshot lacks must be plain background.
        for (int x = fixedSize.getWidth(); x < resized.getWidth(); ++x)
            ASSERT_TRUE (colourNear (resized.getPixelAt (x, y), ThemeColours::Background, 1))
                << x << ", " << y;
    }
}
