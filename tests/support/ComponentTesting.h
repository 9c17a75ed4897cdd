#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/MessageLoop.h"
#include "themes/ThemeColours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

/** Helpers for tests that drive and draw components headless: synthetic mouse
    events, snapshots enlarged by a zoom factor with probes in design units,
    colour comparison, and the process-wide theme colours put back afterwards. */
namespace componentTesting
{
//==============================================================================
// Theme colours

/** Puts the process-wide theme colours back after every test. */
class ThemeRestoringTest : public ::testing::Test
{
protected:
    void TearDown() override { resetThemeColoursToDefaults(); }
};

/** Gives the widgets' theme colours values unlike each other and unlike the
    defaults, and puts the defaults back afterwards. */
class WidgetThemeFixture : public ThemeRestoringTest
{
protected:
    void SetUp() override
    {
        ThemeColours::Background = juce::Colour (0xff8090a0);
        ThemeColours::ControlSurface = juce::Colour (0xff304050);
        ThemeColours::Button = juce::Colour (0xff503020);
        ThemeColours::Active = juce::Colour (0xffc0a020);
        ThemeColours::Accent = juce::Colour (0xffff2060);
        ThemeColours::PlaybackIndicator = juce::Colour (0xff20c0c0);
        ThemeColours::LightText = juce::Colour (0xfff0f0e0);
        ThemeColours::DarkText = juce::Colour (0xff101070);
    }
};

//==============================================================================
// Mouse and messages

constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;
constexpr int rightButton = juce::ModifierKeys::rightButtonModifier;
constexpr int middleButton = juce::ModifierKeys::middleButtonModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

/** A mouse event from the main mouse source at a point of the component, as
    JUCE would deliver it to the component's handlers; it counts as dragged
    when it lies away from where the button went down. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods,
                                    juce::Point<float> position = {10.0f, 10.0f},
                                    juce::Point<float> downPosition = {10.0f, 10.0f}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition,
                             now, clicks, position != downPosition);
}

using messageLoop::runPendingMessages;

//==============================================================================
// Children

/** The first child of type T that matches the predicate (any, when none is given). */
template <typename T>
T* findChild (juce::Component& parent, const std::function<bool (T&)>& matches = {})
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            if (!matches || matches (*typed))
                return typed;
    return nullptr;
}

/** As findChild, among the children's children as well, depth first. */
template <typename T>
T* findDescendant (juce::Component& parent, const std::function<bool (T&)>& matches = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<T*> (child); typed != nullptr && (!matches || matches (*typed)))
            return typed;
        if (auto* deeper = findDescendant<T> (*child, matches))
            return deeper;
    }
    return nullptr;
}

inline juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    return findChild<juce::TextButton> (parent, [&text] (juce::TextButton& button)
                                        { return button.getButtonText() == text; });
}

//==============================================================================
// Rendering and pixels

/** Renders a component headless, enlarged by zoom so sub-unit geometry can be probed. */
inline juce::Image render (juce::Component& component, float zoom)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, zoom);
}

/** A transparent image for drawing an area of the given size in design units,
    enlarged by zoom; a Graphics on it needs the zoom as its transform. */
inline juce::Image zoomedCanvas (juce::Rectangle<int> area, float zoom)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (area.getWidth()) * zoom),
                        juce::roundToInt (static_cast<float> (area.getHeight()) * zoom), true);
}

/** The pixel under a point given in design units. */
inline juce::Colour pixelAt (const juce::Image& image, float zoom, float x, float y)
{
    return image.getPixelAt (static_cast<int> (std::floor (x * zoom)),
                             static_cast<int> (std::floor (y * zoom)));
}

/** The largest difference between the two colours in any channel, alpha included. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                      std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue())});
}

inline bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return channelDistance (actual, expected) <= tolerance;
}

inline testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (near (actual, expected, tolerance))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

/** An opaque colour seen through a translucent one drawn over it. */
inline juce::Colour seenThrough (juce::Colour below, juce::Colour translucent)
{
    return below.overlaidWith (translucent);
}

/** The bounds, in image pixels, of the pixels inside area (image pixels) that
    match the predicate; empty when none does. */
inline juce::Rectangle<int> boundsOfPixels (const juce::Image& image, juce::Rectangle<int> area,
                                            const std::function<bool (juce::Colour)>& matches)
{
    juce::Rectangle<int> found;
    bool any = false;
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}

/** Saves a rendered image when TAMBORIX_TEST_IMAGE_DIR names a folder, to look at by eye. */
inline void keepImage (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TAMBORIX_TEST_IMAGE_DIR", {});
    if (folder.isEmpty())
        return;

    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

//==============================================================================
// Text

/** Which pixels inside a box (design units) of a rendered widget are text:
    nearer the text colour than the surface behind them, which each row shows
    at the column surfaceX. */
inline juce::Array<bool> textPixels (const juce::Image& image, float zoom, juce::Colour textColour,
                                     float surfaceX, juce::Rectangle<float> box)
{
    juce::Array<bool> ink;
    const auto surfaceColumn = static_cast<int> (surfaceX * zoom);
    const auto pixelBox = (box * zoom).toNearestInt();
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto surface = image.getPixelAt (surfaceColumn, y);
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            ink.add (pixelBox.contains (x, y) &&
                     channelDistance (pixel, surface) > channelDistance (textColour, surface) / 2 &&
                     channelDistance (pixel, textColour) < channelDistance (pixel, surface));
        }
    }
    return ink;
}

/** The pixels an expected text covers when drawn alone with the given font into a box. */
inline juce::Array<bool> expectedTextPixels (juce::Rectangle<int> componentBounds, float zoom,
                                             const juce::String& text, const juce::Font& font,
                                             juce::Rectangle<float> box)
{
    auto image = zoomedCanvas (componentBounds, zoom);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, true);
    }

    juce::Array<bool> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink.add (image.getPixelAt (x, y).getAlpha() >= 128);
    return ink;
}

/** How many pixels are text in one mask and not the other, against how many
    are text in the expected one. */
struct TextMatch
{
    int mismatched = 0;
    int expectedInk = 0;
};

inline TextMatch compareText (const juce::Array<bool>& actual, const juce::Array<bool>& expected)
{
    TextMatch match;
    for (int i = 0; i < expected.size(); ++i)
    {
        match.expectedInk += expected[i] ? 1 : 0;
        match.mismatched += (actual[i] != expected[i]) ? 1 : 0;
    }
    return match;
}
} // namespace componentTesting
