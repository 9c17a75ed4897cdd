/*
 * Draws one button of the pattern row by hand. The fill shows selection and hover, a bar along the
 * bottom shows the pattern playing, and an outline shows it queued. It also draws a two-digit
 * number and, when the pattern has content, a small dot. A press is reported on release through
 * onClick or onRightClick with the button's patternIndex.
 */
#include "editor/PatternButton.h"

#include "themes/ThemeColours.h"

#include <algorithm>

// Repaints so that paint's hover brightening appears and goes.
void PatternButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PatternButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void PatternButton::mouseUp (const juce::MouseEvent& event)
{
    // On a release the modifiers still name the button that was let go.
    if (event.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (patternIndex);
    }
    else if (event.mods.isLeftButtonDown())
    {
        if (onClick)
            onClick (patternIndex);
    }
}

void PatternButton::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    // A one-pixel inset on each side, kept at zero for very small buttons.
    const auto innerWidth = std::max (width - 2.0f, 0.0f);
    const auto innerHeight = std::max (height - 2.0f, 0.0f);

    auto fill = isSelected ? ThemeColours::Active : ThemeColours::Button;
    if (isMouseOver())
        fill = fill.brighter (0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (1.0f, 1.0f, innerWidth, innerHeight, 3.0f);

    if (isPlaying)
    {
        g.setColour (ThemeColours::PlaybackIndicator);
        g.fillRect (
            juce::Rectangle<float> (4.0f, innerHeight - 3.0f, std::max (innerWidth - 6.0f, 0.0f), 3.0f));
    }

    if (isQueued)
    {
        g.setColour (ThemeColours::PlaybackIndicator);
        g.drawRoundedRectangle (2.0f, 2.0f, std::max (innerWidth - 2.0f, 0.0f),
                                std::max (innerHeight - 2.0f, 0.0f), 3.0f, 2.0f);
    }

    g.setColour (isSelected ? ThemeColours::DarkText : ThemeColours::LightText);
    g.setFont (juce::Font (juce::FontOptions (juce::String(), "Bold", 14.0f)));
    // Patterns count from 1 on screen, so index 0 shows "01".
    g.drawText (juce::String (patternIndex + 1).paddedLeft ('0', 2),
                juce::Rectangle<float> (0.0f, 0.0f, width, height), juce::Justification::centred, true);

    if (hasContent)
    {
        g.setColour (isSelected ? ThemeColours::DarkText : ThemeColours::PlaybackIndicator);
        g.fillEllipse (6.0f, innerHeight - 6.0f, 3.0f, 3.0f);
    }
}
