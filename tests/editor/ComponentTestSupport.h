#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "themes/ThemeColours.h"

#include <cstdlib>
#include <functional>
#include <optional>

// JUCE's own message pump; declared here because without modal loops JUCE
// offers no public way to run the queue for a moment.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace componentTest
{
/** Puts the process-wide theme colours back after every test. */
class ThemeRestoringTest : public ::testing::Test
{
protected:
    void TearDown() override { resetThemeColoursToDefaults(); }
};

/** Delivers every message already waiting, such as an asynchronous dismiss. */
inline void runPendingMessages()
{
    for (int guard = 0; guard < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++guard)
    {
    }
}

/** Renders a component headless, enlarged by zoom so sub-unit geometry can be probed. */
inline juce::Image render (juce::Component& component, float zoom)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, zoom);
}

/** The pixel under a point given in the component's own units. */
inline juce::Colour pixelAt (const juce::Image& image, float zoom, float x, float y)
{
    return image.getPixelAt (static_cast<int> (x * zoom), static_cast<int> (y * zoom));
}

inline bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto channelNear = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return channelNear (actual.getAlpha(), expected.getAlpha()) &&
           channelNear (actual.getRed(), expected.getRed()) &&
           channelNear (actual.getGreen(), expected.getGreen()) &&
           channelNear (actual.getBlue(), expected.getBlue());
}

inline testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (near (actual, expected, tolerance))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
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

/** A press as JUCE would deliver it to the component, at an integer position. */
inline juce::MouseEvent press (juce::Component& component, juce::Point<int> position,
                               juce::ModifierKeys modifiers, int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto where = position.toFloat();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), where, modifiers,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, where, now, numberOfClicks, false);
}

/** The one child of type T that matches the predicate (any, when none is given). */
template <typename T>
T* findChild (juce::Component& parent, const std::function<bool (T&)>& matches = {})
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            if (!matches || matches (*typed))
                return typed;
    return nullptr;
}

inline juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    return findChild<juce::TextButton> (parent, [&text] (juce::TextButton& button)
                                        { return button.getButtonText() == text; });
}
} // namespace componentTest
