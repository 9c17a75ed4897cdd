/*
 * Draws the editor's rotary knob and tooltip and picks the fonts for text buttons and popup menus,
 * reading ThemeColours at each paint so a loaded theme shows at the next repaint. drawRotarySlider
 * turns the slider bounds and position into one KnobGeometry and passes it to the helpers in a
 * fixed order: full track arc, value arc, body, then pointer, so each layer paints over the one
 * before. applyThemeColours is separate from drawing: it copies theme colours into the colour ids
 * that JUCE's own widget drawing reads, so it must run again after a theme changes.
 */
#include "themes/TamborixLookAndFeel.h"

#include "themes/ThemeColours.h"

#include <cmath>

namespace
{
// Shared by the knob helpers: centre and arc radius in pixels, and the pointer angle in radians.
struct KnobGeometry
{
    float centreX;
    float centreY;
    float radius;
    // Zero points straight up and values grow clockwise, because drawKnobPointer uses sin for x
    // and minus cos for y with screen y growing downward.
    float angle;
};

juce::Font plainDefaultFont (float height)
{
    return juce::Font (juce::FontOptions (juce::String(), height, juce::Font::plain));
}

void strokeKnobArc (juce::Graphics& g, const KnobGeometry& knob, float fromAngle, float toAngle,
                    juce::Colour colour)
{
    juce::Path arc;
    // The arc runs from fromAngle to toAngle around the centre, using the same angle convention as
    // KnobGeometry::angle. The 3 px stroke is centred on the radius, and its rounded caps reach a
    // little past both ends.
    arc.addCentredArc (knob.centreX, knob.centreY, knob.radius, knob.radius, 0.0f, fromAngle, toAngle, true);
    g.setColour (colour);
    g.strokePath (arc,
                  juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawKnobBody (juce::Graphics& g, const KnobGeometry& knob, float bodyRadius, bool hovered)
{
    const juce::Rectangle<float> body (knob.centreX - bodyRadius, knob.centreY - bodyRadius,
                                       2.0f * bodyRadius, 2.0f * bodyRadius);
    // Hovering brightens both gradient stops by the same 0.08. The top stop is always 0.12
    // brighter still, which keeps the body lighter at the top than at the bottom.
    const auto hoverBoost = hovered ? 0.08f : 0.0f;

    g.setGradientFill (juce::ColourGradient (
        ThemeColours::KnobBodyTop.brighter (0.12f + hoverBoost), body.getX(), body.getY(),
        ThemeColours::KnobBodyBottom.brighter (hoverBoost), body.getX(), body.getBottom(), false));
    g.fillEllipse (body);

    g.setColour (ThemeColours::LightText.withAlpha (static_cast<juce::uint8> (0x26)));
    g.drawEllipse (body, 1.0f);
}

void drawKnobPointer (juce::Graphics& g, const KnobGeometry& knob, float bodyRadius)
{
    // The pointer is a 3 px segment from 55% to 100% of 0.65 × bodyRadius. For example, bodyRadius
    // 15 gives a length of 9.75, so the line runs from about 5.4 px to 9.75 px out from the
    // centre.
    const auto length = bodyRadius * 0.65f;
    const auto dx = std::sin (knob.angle);
    const auto dy = -std::cos (knob.angle);

    g.setColour (ThemeColours::LightText);
    g.drawLine (knob.centreX + dx * 0.55f * length, knob.centreY + dy * 0.55f * length,
                knob.centreX + dx * length, knob.centreY + dy * length, 3.0f);
}
} // namespace

juce::Font TamborixLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button height, capped at 14: a 20 px button gets 10, and a 40 px button gets 14.
    return plainDefaultFont (std::min (static_cast<float> (buttonHeight) * 0.5f, 14.0f));
}

juce::Font TamborixLookAndFeel::getPopupMenuFont()
{
    return juce::Font (juce::FontOptions (juce::String(), 14.0f, juce::Font::plain).withStyle ("Regular"));
}

void TamborixLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider& slider)
{
    // The knob is centred in the bounds, and its arc radius is half the shorter side minus 7. The
    // angle interpolates linearly between the rotary limits. For example, bounds 80×60 at (0,0)
    // give centre (40,30) and radius 23, and sliderPos 0.5 lands halfway between start and end.
    const KnobGeometry knob{static_cast<float> (x) + static_cast<float> (width) * 0.5f,
                            static_cast<float> (y) + static_cast<float> (height) * 0.5f,
                            static_cast<float> (std::min (width, height)) * 0.5f - 7.0f,
                            rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle)};
    // The body sits 8 px inside the arc so the track ring stays visible around it: 23 gives a body
    // radius of 15.
    const auto bodyRadius = knob.radius - 8.0f;

    // The whole range is drawn first in translucent button colour, so the value arc from the start
    // angle to the current angle covers its own part of it.
    strokeKnobArc (g, knob, rotaryStartAngle, rotaryEndAngle,
                   ThemeColours::Button.withAlpha (static_cast<juce::uint8> (0x59)));
    strokeKnobArc (g, knob, rotaryStartAngle, knob.angle, ThemeColours::PlaybackIndicator);
    // false excludes child components, so only the pointer over the slider itself brightens the
    // body.
    drawKnobBody (g, knob, bodyRadius, slider.isMouseOver (false));
    drawKnobPointer (g, knob, bodyRadius);
}

void TamborixLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The tooltip's whole area is filled with the button colour and outlined 1 px in the text
    // colour.
    g.fillAll (ThemeColours::Button);

    g.setColour (ThemeColours::Text);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)),
                1.0f);

    g.setColour (ThemeColours::LightText);
    g.setFont (plainDefaultFont (13.0f));
    // The text has 8 px padding on each side and 4 px top and bottom, and may wrap onto up to
    // three lines.
    g.drawFittedText (text, juce::Rectangle<int> (8, 4, width - 16, height - 8),
                      juce::Justification::centredLeft, 3);
}

// Sets fixed colour ids on the given look-and-feel. These hold the colours as they are at the time
// of the call, so later theme loads do not reach them until this runs again.
void applyThemeColours (juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setColour (juce::TextButton::buttonColourId, ThemeColours::Button);
    lookAndFeel.setColour (juce::TextButton::buttonOnColourId, ThemeColours::Highlight);
    lookAndFeel.setColour (juce::TextButton::textColourOffId, ThemeColours::LightText);
    lookAndFeel.setColour (juce::TextButton::textColourOnId, ThemeColours::LightText);
    lookAndFeel.setColour (juce::Label::textColourId, ThemeColours::Text);
    lookAndFeel.setColour (juce::Slider::thumbColourId, ThemeColours::PlaybackIndicator);
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, ThemeColours::PlaybackIndicator);
    lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, ThemeColours::Button);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, ThemeColours::Button);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, ThemeColours::LightText);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, ThemeColours::Active);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, ThemeColours::DarkText);
}
