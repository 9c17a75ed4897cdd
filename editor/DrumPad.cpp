/*
 * Draws one drum pad and turns mouse presses into the pad's callbacks. The four corner boxes are
 * worked out from the pad's current width and height. The same boxes serve hit-testing in the
 * press dispatchers and the labels and dividers in paint, so where a box is drawn and where it
 * answers a press agree. paint layers the body, corner labels, dividers, name and note, then the
 * optional step row, reading only the display members the editor writes. The track name is cut
 * down to what one line can show before it is measured or drawn.
 */
#include "editor/DrumPad.h"

#include "themes/ThemeColours.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int boxSize = 22;
constexpr int boxInset = 4;
constexpr int stepCount = 16;
constexpr float stepCellSize = 4.0f;
constexpr float stepCellPitch = 6.0f;
constexpr float stepRowWidth = stepCellPitch * (stepCount - 1) + stepCellSize; // 94

// Faint strokes and unlit labels share one alpha.
constexpr juce::uint8 faintAlpha = 0x40;

// Runs a callback only when one is set, so a press whose handler is unset does nothing.
void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (juce::String(), height, juce::Font::plain).withStyle ("Bold"));
}

juce::Font plainFont (float height)
{
    return juce::Font (juce::FontOptions (juce::String(), height, juce::Font::plain));
}

/** The start of the text, up to (not counting) its first numCharacters
    characters; whether that is all of it. */
std::pair<juce::String, bool> startOf (juce::CharPointer_UTF8 text, int numCharacters)
{
    // end walks forward one code point at a time and stops early at the text's end, when isAll
    // comes out true: a 10-character text asked for 32 gives all 10 and true.
    auto end = text;
    for (int i = 0; i < numCharacters && !end.isEmpty(); ++i)
        ++end;
    return {juce::String (text, end), end.isEmpty()};
}

/** As much of the start of a text as one line this wide can show, however far
    drawFittedText squeezes it before it cuts it off, and no more: what lies
    beyond is never seen, and laying it out would make a paint cost the more
    the longer the text. Leading white space is dropped, as that line drops it. */
juce::String visibleStartOf (const juce::String& text, const juce::Font& font, int width)
{
    // Characters with no width (a flood of zero-width spaces) would never fill the line.
    constexpr int mostCharacters = 4096;
    // The line's width divided by the smallest horizontal squeeze drawFittedText may apply, plus a
    // pixel, so text that fits only when squeezed still counts as visible: with a factor of 0.5, a
    // width of 100 gives 201.
    const auto widest =
        static_cast<float> (width) / juce::Font::getDefaultMinimumHorizontalScaleFactor() + 1.0f;

    // Skipping leading white space here spends the character budget below on characters the line
    // will show.
    auto start = text.getCharPointer();
    while (start.isWhitespace())
        ++start;

    // The prefix doubles from 32 (64, 128 … 4096) until it is the whole text, reaches the cap, or
    // measures wider than widest. The cost therefore follows the line's width, not the text's
    // length. It is measured upper-cased because paintTexts draws it that way. The prefix returned
    // may run past the line by up to one doubling, and drawFittedText cuts that off.
    for (int numCharacters = 32;; numCharacters *= 2)
    {
        const auto [visible, isAll] = startOf (start, numCharacters);
        if (isAll || numCharacters >= mostCharacters ||
            juce::GlyphArrangement::getStringWidth (font, visible.toUpperCase()) > widest)
            return visible;
    }
}
} // namespace

// Swing is top-left, random top-right, mute bottom-left and solo bottom-right, each inset 4
// pixels: on a 100 x 80 pad the solo box is at (74, 54).
juce::Rectangle<int> DrumPad::swingBox() const
{
    return {boxInset, boxInset, boxSize, boxSize};
}

juce::Rectangle<int> DrumPad::randomBox() const
{
    return {getWidth() - boxInset - boxSize, boxInset, boxSize, boxSize};
}

juce::Rectangle<int> DrumPad::muteBox() const
{
    return {boxInset, getHeight() - boxInset - boxSize, boxSize, boxSize};
}

juce::Rectangle<int> DrumPad::soloBox() const
{
    return {getWidth() - boxInset - boxSize, getHeight() - boxInset - boxSize, boxSize, boxSize};
}

// Entering and leaving repaint because paintBody brightens the body while the mouse is over it.
void DrumPad::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void DrumPad::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void DrumPad::mouseDown (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;
    const auto position = event.getPosition();

    // A right press fires onRightClick wherever it lands. A middle press acts only on the M and S
    // boxes. A press with none of these buttons only repaints.
    if (mods.isRightButtonDown())
        call (onRightClick);
    else if (mods.isMiddleButtonDown())
        dispatchMiddlePress (position);
    else if (mods.isLeftButtonDown())
        dispatchLeftPress (position, mods.isCtrlDown());
    else
        repaint();
}

void DrumPad::dispatchMiddlePress (juce::Point<int> position) const
{
    if (muteBox().contains (position))
        call (onExclusiveMuteClick);
    else if (soloBox().contains (position))
        call (onExclusiveSoloClick);
}

// The boxes are tested in this order, so on a pad under 52 pixels wide or high, where corner boxes
// overlap, the earlier box wins. Ctrl turns mute and solo into their exclusive forms.
void DrumPad::dispatchLeftPress (juce::Point<int> position, bool ctrlHeld) const
{
    if (swingBox().contains (position))
        call (onSwingClick);
    else if (randomBox().contains (position))
        call (onRandomClick);
    else if (muteBox().contains (position))
        call (ctrlHeld ? onExclusiveMuteClick : onMuteClick);
    else if (soloBox().contains (position))
        call (ctrlHeld ? onExclusiveSoloClick : onSoloClick);
    else
        call (onClick);
}

// The body goes first so that everything else lies on it. The step row goes last, over the texts.
void DrumPad::paint (juce::Graphics& g)
{
    paintBody (g);

    drawCornerLabel (g, "SW", swingBox(), 12.0f, isSwingEnabled);
    drawCornerLabel (g, "RN", randomBox(), 12.0f, isRandomEnabled);
    drawCornerLabel (g, "M", muteBox(), 10.0f, isMuted);
    drawCornerLabel (g, "S", soloBox(), 10.0f, isSoloed);

    paintBoxDividers (g);
    paintTexts (g);

    if (showSteps)
        paintStepRow (g);
}

void DrumPad::paintBody (juce::Graphics& g) const
{
    // The body is inset 1.5 pixels and is 3 pixels smaller than the pad, clamped at zero for a pad
    // smaller than that.
    const auto width = static_cast<float> (std::max (getWidth() - 3, 0));
    const auto height = static_cast<float> (std::max (getHeight() - 3, 0));

    // A flash overrides silenced, and silenced overrides the normal surface. Hover brightening is
    // skipped during a flash.
    auto body = isFlashing ? ThemeColours::Active
                           : (isSilenced ? ThemeColours::Button : ThemeColours::ControlSurface);
    if (!isFlashing && isMouseOver())
        body = body.brighter (0.08f);

    // A vertical gradient over the body's height, lighter at the top.
    g.setGradientFill (juce::ColourGradient (body.brighter (0.06f), 1.5f, 1.5f, body.darker (0.09f), 1.5f,
                                             1.5f + height, false));
    g.fillRoundedRectangle (1.5f, 1.5f, width, height, 6.0f);

    // A faint rim one pixel inside the body's edge.
    g.setColour (ThemeColours::LightText.withAlpha (static_cast<juce::uint8> (0x1F)));
    g.drawRoundedRectangle (2.5f, 2.5f, std::max (width - 2.0f, 0.0f), std::max (height - 2.0f, 0.0f), 5.0f,
                            1.0f);

    // The selection outline is 2 pixels thick and sits between the body's edge and the rim.
    if (isSelected)
    {
        g.setColour (ThemeColours::Selected);
        g.drawRoundedRectangle (2.0f, 2.0f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f),
                                6.0f, 2.0f);
    }
}

void DrumPad::drawCornerLabel (juce::Graphics& g, const juce::String& label, juce::Rectangle<int> box,
                               float fontHeight, bool lit) const
{
    g.setColour (lit ? ThemeColours::Active : ThemeColours::LightText.withAlpha (faintAlpha));
    g.setFont (boldFont (fontHeight));
    g.drawText (label, box, juce::Justification::centred, true);
}

void DrumPad::paintBoxDividers (juce::Graphics& g) const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    constexpr float thickness = 0.5f;

    g.setColour (ThemeColours::LightText.withAlpha (faintAlpha));

    // Each box is divided from the pad along the two sides that face its middle.
    g.drawLine (26.0f, 4.0f, 26.0f, 26.0f, thickness);
    g.drawLine (4.0f, 26.0f, 26.0f, 26.0f, thickness);

    g.drawLine (w - 26.0f, 4.0f, w - 26.0f, 26.0f, thickness);
    g.drawLine (w - 26.0f, 26.0f, w - 4.0f, 26.0f, thickness);

    g.drawLine (26.0f, h - 26.0f, 26.0f, h - 4.0f, thickness);
    g.drawLine (4.0f, h - 26.0f, 26.0f, h - 26.0f, thickness);

    g.drawLine (w - 26.0f, h - 26.0f, w - 26.0f, h - 4.0f, thickness);
    g.drawLine (w - 26.0f, h - 26.0f, w - 4.0f, h - 26.0f, thickness);
}

void DrumPad::paintTexts (juce::Graphics& g) const
{
    // An 8-pixel margin on each side, clamped at zero on tiny pads.
    const auto textWidth = std::max (getWidth() - 16, 0);
    const auto textHeight = std::max (getHeight() - 16, 0);

    g.setColour (isSilenced ? ThemeColours::LightText.withAlpha (static_cast<juce::uint8> (0x73))
                            : ThemeColours::LightText);
    const auto nameFont = boldFont (15.0f);
    g.setFont (nameFont);
    // Both texts use rectangles the pad's height minus 16. The name's starts at -10 and the note's
    // at 36: on a 100-pixel-high pad the name centres at 32 and the note at 78.
    g.drawFittedText (visibleStartOf (trackName, nameFont, textWidth).toUpperCase(),
                      {8, -10, textWidth, textHeight}, juce::Justification::centred, 1);

    g.setColour (isSilenced ? ThemeColours::LightText.withAlpha (static_cast<juce::uint8> (0x4C))
                            : ThemeColours::LightText);
    g.setFont (plainFont (10.0f));
    g.drawText (noteLabel, juce::Rectangle<int> (8, 36, textWidth, textHeight), juce::Justification::centred,
                true);
}

void DrumPad::paintStepRow (juce::Graphics& g) const
{
    // The row is centred across the pad, and its top is 2 pixels below the middle: on a 100 x 100
    // pad the first cell is at (3, 52).
    const auto firstX = (static_cast<float> (getWidth()) - stepRowWidth) * 0.5f;
    const auto y = static_cast<float> (getHeight()) * 0.5f + 2.0f;

    for (int step = 0; step < stepCount; ++step)
    {
        const auto x = firstX + stepCellPitch * static_cast<float> (step);
        const auto insideTrack = step < numSteps;
        // Bit n of stepMask is step n's on flag. Steps from numSteps on are drawn dark as lying
        // past the track's end.
        const auto isOn = ((stepMask >> step) & 1u) != 0;

        g.setColour (insideTrack ? (isOn ? ThemeColours::Active : ThemeColours::Button)
                                 : ThemeColours::Background.darker (0.2f));
        g.fillRoundedRectangle (x, y, stepCellSize, stepCellSize, 1.0f);

        // The playback mark shows only inside the track; a playingStep of -1 matches no step.
        if (insideTrack && step == playingStep)
        {
            g.setColour (ThemeColours::PlaybackIndicator);
            g.fillRoundedRectangle (x, y, stepCellSize, stepCellSize, 1.0f);
        }
    }
}
