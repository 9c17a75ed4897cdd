/*
 * Turns the editor's pad, step, knob and pattern gestures into processor calls, then refreshes the
 * parts of the editor each one changes. Track, step and pattern indices are range-checked with
 * isBelow before the calls that use them as positions; the mute, solo, swing and random toggles
 * pass the track on unchecked. Step painting takes three calls in order. Begin fixes the mode,
 * step or accent, and picks the value to write from the first step's current bit. Drag writes that
 * value to the step nearest the mouse. End clears both modes, so later drags write nothing.
 */
#include "editor/TamborixAudioProcessorEditor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double padFlashMilliseconds = 120.0;

// Negative indices are out of range as well as too large ones.
bool isBelow (int index, int bound)
{
    // Casting to unsigned turns a negative index into a huge one, so one comparison refuses both
    // ends: isBelow (-1, 16) is false.
    return static_cast<unsigned> (index) < static_cast<unsigned> (bound);
}
} // namespace

//==============================================================================
void TamborixAudioProcessorEditor::onTrackPadClick (int track)
{
    if (isBelow (track, TamborixAudioProcessor::numTracks))
        audioProcessor.setSelectedTrack (track);

    // A refused preview (host playing, previews off) still leaves the track selected.
    if (audioProcessor.requestPreview (track) && isBelow (track, TamborixAudioProcessor::numTracks))
    {
        // The flash ends 120 ms from now; padFlashUntil keeps that end on the high-resolution
        // millisecond counter.
        const auto index = static_cast<size_t> (track);
        trackPads[index].isFlashing = true;
        padFlashUntil[index] = juce::Time::getMillisecondCounterHiRes() + padFlashMilliseconds;
        trackPads[index].repaint();
    }

    // Selection changes which pad is highlighted, which steps are shown and what the controls
    // read, so all three are refreshed.
    updateTrackPads();
    updateStepButtons();
    refreshControlDisplays();
}

void TamborixAudioProcessorEditor::onTrackPadMute (int track)
{
    audioProcessor.toggleMute (track);
    updateTrackPads();
}

void TamborixAudioProcessorEditor::onTrackPadExclusiveMute (int track)
{
    audioProcessor.muteExclusive (track);
    updateTrackPads();
}

void TamborixAudioProcessorEditor::onTrackPadSolo (int track)
{
    audioProcessor.toggleSolo (track);
    updateTrackPads();
}

void TamborixAudioProcessorEditor::onTrackPadExclusiveSolo (int track)
{
    audioProcessor.soloExclusive (track);
    updateTrackPads();
}

void TamborixAudioProcessorEditor::onTrackPadSwingToggle (int track)
{
    audioProcessor.toggleTrackSwingEnabled (track);
    updateTrackPads();
}

void TamborixAudioProcessorEditor::onTrackPadRandomToggle (int track)
{
    audioProcessor.toggleTrackRandomEnabled (track);
    updateTrackPads();
}

//==============================================================================
void TamborixAudioProcessorEditor::onStepPaintBegin (int step, bool isRightButton)
{
    beginStepPaint (step, isRightButton);
}

void TamborixAudioProcessorEditor::onStepPaintDrag (const juce::MouseEvent& event)
{
    paintStepAtMouse (event);
}

void TamborixAudioProcessorEditor::onStepPaintEnd()
{
    endStepPaint();
}

void TamborixAudioProcessorEditor::beginStepPaint (int step, bool isRightButton)
{
    // Exactly one mode is set: the right button paints accents, the left paints steps.
    accentPaintActive = isRightButton;
    stepPaintActive = !isRightButton;

    // The getters answer false for a bad track or step, so those paint "on".
    const auto track = audioProcessor.getSelectedTrack();
    const auto bitIsSet =
        isRightButton ? audioProcessor.getAccent (track, step) : audioProcessor.getStep (track, step);
    // The value is the opposite of the first step's bit. A drag that starts on a lit step clears
    // every step it passes; one that starts on an unlit step sets them.
    paintValue = !bitIsSet;
    paintStep (step);
}

void TamborixAudioProcessorEditor::paintStep (int step)
{
    // An out-of-range step writes nothing, but the mode stays set so that the drag can still
    // paint.
    if (!isBelow (step, TamborixAudioProcessor::numSteps))
        return;

    writePaintValue (step);
    updateStepButtons();
}

void TamborixAudioProcessorEditor::paintStepAtMouse (const juce::MouseEvent& event)
{
    // The step buttons are laid out in design units; the mouse arrives in pixels.
    const auto designX = event.getEventRelativeTo (this).position.x / uiScale;

    auto nearestStep = 0;
    auto nearestDistance = std::numeric_limits<float>::max();
    // Only the x distance to each button's centre counts, so a drag far above or below the row
    // still paints. Because the comparison is strict, a tie goes to the lower step, and a mouse
    // left of every button lands on step 0.
    for (int i = 0; i < TamborixAudioProcessor::numSteps; ++i)
    {
        const auto& button = stepButtons[static_cast<size_t> (i)];
        const auto centre = static_cast<float> (button.getX() + button.getWidth() / 2);
        if (const auto distance = std::abs (designX - centre); distance < nearestDistance)
        {
            nearestDistance = distance;
            nearestStep = i;
        }
    }

    // nearestStep is always between 0 and numSteps - 1, so no range check is needed here.
    writePaintValue (nearestStep);
    updateStepButtons();
}

void TamborixAudioProcessorEditor::endStepPaint()
{
    stepPaintActive = false;
    accentPaintActive = false;
}

void TamborixAudioProcessorEditor::writePaintValue (int step)
{
    const auto track = audioProcessor.getSelectedTrack();
    // Accent is tested first. After endStepPaint neither mode is set and nothing is written.
    if (accentPaintActive)
        audioProcessor.setAccent (track, step, paintValue);
    else if (stepPaintActive)
        audioProcessor.setStep (track, step, paintValue);
}

void TamborixAudioProcessorEditor::onStepSetLast (int step)
{
    const auto pattern = audioProcessor.getSelectedPattern();
    const auto track = audioProcessor.getSelectedTrack();
    // The pressed step becomes the track's last one: a press on step index 7 gives a length of 8.
    if (isBelow (pattern, TamborixAudioProcessor::numPatterns) &&
        isBelow (track, TamborixAudioProcessor::numTracks))
        audioProcessor.setTrackLength (pattern, track, step + 1);

    updateStepButtons();
}

//==============================================================================
void TamborixAudioProcessorEditor::onSwingChanged()
{
    audioProcessor.setGlobalSwing (static_cast<float> (swingKnob.getValue()));
    updateTrackPads();
    updateSwingLabel();
}

void TamborixAudioProcessorEditor::onRandomChanged()
{
    audioProcessor.setGlobalRandomness (static_cast<float> (randomKnob.getValue()));
    updateRandomLabel();
    updateTrackPads();
}

void TamborixAudioProcessorEditor::onNormalVelocityChanged()
{
    // The knob's value is rounded to the nearest whole velocity.
    audioProcessor.setNormalVelocity (juce::roundToInt (normalVelocityKnob.getValue()));
    updateVelocityMeters();
}

void TamborixAudioProcessorEditor::onAccentVelocityChanged()
{
    audioProcessor.setAccentVelocity (juce::roundToInt (accentVelocityKnob.getValue()));
    updateVelocityMeters();
}

void TamborixAudioProcessorEditor::onDivisionChanged()
{
    // With the selected pattern out of range the division is left alone, but the label is still
    // refreshed.
    if (const auto pattern = audioProcessor.getSelectedPattern();
        isBelow (pattern, TamborixAudioProcessor::numPatterns))
        audioProcessor.setPatternDivision (pattern, juce::roundToInt (divisionKnob.getValue()));

    updateDivisionLabel();
}

void TamborixAudioProcessorEditor::onGateChanged()
{
    setGateFromKnob();
}

void TamborixAudioProcessorEditor::setGateFromKnob()
{
    const auto milliseconds = gateKnob.getValue();
    audioProcessor.setGateMs (static_cast<float> (milliseconds));
    setGateLabel (milliseconds, true);
}

//==============================================================================
void TamborixAudioProcessorEditor::onPatternClick (int pattern)
{
    // An out-of-range pattern selects nothing, yet every pattern display below is still refreshed.
    if (isBelow (pattern, TamborixAudioProcessor::numPatterns))
        audioProcessor.selectPattern (pattern);

    updatePatternButtons();
    updateStepButtons();
    updatePlayingStep();
    updateDivisionLabel();
}
