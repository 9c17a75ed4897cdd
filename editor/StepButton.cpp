/*
 * Routes a step cell's mouse events to the editor's callbacks and draws the cell. A press goes to
 * exactly one callback, chosen by button: middle sets the last step, Ctrl + right opens the step
 * menu, and any other press begins painting. Drags and releases are forwarded unconditionally.
 * Painting draws a dim numbered cell when isActive is false; otherwise the cell's colour follows
 * the toggle state, hover, isPlaying and isAccented.
 */
#include "editor/StepButton.h"

#include "themes/ThemeColours.h"

#include <algorithm>

namespace
{
constexpr float cornerSize = 3.0f;

struct CellArea
{
    float innerWidth;
    float innerHeight;
};

// Inner drawing size, inset one pixel per side and clamped at zero; a 40x30 cell gives 38x28,
// drawn from (1, 1).
CellArea cellAreaOf (const juce::Component& component)
{
    return {std::max (static_cast<float> (component.getWidth()) - 2.0f, 0.0f),
            std::max (static_cast<float> (component.getHeight()) - 2.0f, 0.0f)};
}

// Takes alpha as a byte from 0 to 255 rather than a 0 to 1 fraction.
juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha (static_cast<juce::uint8> (alpha));
}
} // namespace

void StepButton::mouseDown (const juce::MouseEvent& event)
{
    // Tested first, so a middle press with other buttons or keys held still only sets the last
    // step.
    if (event.mods.isMiddleButtonDown())
    {
        if (onSetLastStep)
            onSetLastStep (stepIndex);
        return;
    }

    // Ctrl + right opens the menu instead of starting an accent paint; a plain right press falls
    // through with isRightButton true.
    if (event.mods.isRightButtonDown() && event.mods.isCtrlDown())
    {
        if (onStepMenu)
            onStepMenu (stepIndex);
        return;
    }

    if (onStepMouseDown)
        onStepMouseDown (stepIndex, event.mods.isRightButtonDown());
}

void StepButton::mouseDrag (const juce::MouseEvent& event)
{
    if (onStepDrag)
        onStepDrag (event);
}

// Forwarded whatever the button or mouse position, so the editor can end any paint begun on the
// press.
void StepButton::mouseUp (const juce::MouseEvent&)
{
    if (onStepMouseUp)
        onStepMouseUp();
}

void StepButton::paint (juce::Graphics& g)
{
    if (isActive)
        paintActiveCell (g);
    else
        paintInactiveCell (g);
}

void StepButton::paintInactiveCell (juce::Graphics& g) const
{
    const auto area = cellAreaOf (*this);

    g.setColour (ThemeColours::Background.darker (0.2f));
    g.fillRoundedRectangle (1.0f, 1.0f, area.innerWidth, area.innerHeight, cornerSize);

    paintStepNumber (g, withAlphaByte (ThemeColours::LightText, 0x33));
}

void StepButton::paintActiveCell (juce::Graphics& g) const
{
    const auto area = cellAreaOf (*this);
    const auto on = getToggleState();

    auto base = on ? ThemeColours::Active : ThemeColours::ControlSurface;
    // Hover lightens either base colour, on or off.
    if (isMouseOver())
        base = base.brighter (0.08f);

    // Vertical gradient across the inner height, slightly lighter at the top and darker at the
    // bottom.
    g.setGradientFill (juce::ColourGradient (base.brighter (0.05f), 1.0f, 1.0f, base.darker (0.05f), 1.0f,
                                             area.innerHeight + 1.0f, false));
    g.fillRoundedRectangle (1.0f, 1.0f, area.innerWidth, area.innerHeight, cornerSize);

    auto lineColour = withAlphaByte (ThemeColours::LightText, on ? 0x59 : 0x26);

    // The playing colour replaces the line colour too, so the top line matches the bar drawn 4 px
    // above the bottom edge.
    if (isPlaying)
    {
        lineColour = ThemeColours::PlaybackIndicator;
        g.setColour (lineColour);
        // Clamped so a cell narrower than the bar's insets draws no bar rather than a reversed one.
        g.fillRoundedRectangle (4.0f, area.innerHeight - 4.0f, std::max (area.innerWidth - 6.0f, 0.0f), 3.0f,
                                1.5f);
    }

    g.setColour (lineColour);
    g.drawLine (5.0f, 3.0f, area.innerWidth - 3.0f, 3.0f, 1.0f);

    // Dark text over the active colour, light text over the control surface.
    paintStepNumber (g, on ? ThemeColours::DarkText : ThemeColours::LightText);

    if (isAccented)
    {
        g.setColour (ThemeColours::Accent);
        // Dot at the top right; with an inner width of 38 it spans x 30 to 35.
        g.fillEllipse (area.innerWidth - 8.0f, 5.0f, 5.0f, 5.0f);
    }
}

// Shows stepIndex + 1 in a box inset 5 px; a 38x28 inner area gives a 30x20 box.
void StepButton::paintStepNumber (juce::Graphics& g, juce::Colour colour) const
{
    const auto area = cellAreaOf (*this);

    g.setColour (colour);
    g.setFont (juce::Font (juce::FontOptions (juce::String(), 11.0f, juce::Font::plain)));
    g.drawText (juce::String (stepIndex + 1),
                juce::Rectangle<float> (5.0f, 5.0f, std::max (area.innerWidth - 8.0f, 0.0f),
                                        std::max (area.innerHeight - 8.0f, 0.0f)),
                juce::Justification::centred, true);
}
