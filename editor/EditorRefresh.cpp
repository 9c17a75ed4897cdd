/*
 * Keeps the editor's widgets in step with the processor by polling it on every timer tick. Each
 * update method reads processor state and stores it in a widget or cached field through
 * changeField or changeTextSource, so painting and text building happen only when a shown value
 * really differs. timerCallback runs these updates in a fixed order each tick, after ending pad
 * flashes and after a committed MIDI learn has triggered a full refresh. The last* fields,
 * meterVelocities and the optional label sources hold what was shown last and are compared again
 * on the next tick.
 */
#include "editor/TamborixAudioProcessorEditor.h"

#include "editor/MidiNoteNames.h"

#include <array>
#include <optional>
#include <utility>

namespace
{
// Position and step values are only displayed, so plain relaxed loads of the processor's atomics
// are enough.
constexpr auto relaxed = std::memory_order_relaxed;

/** "CC 20" for a controller, "C2 (36)" for a note. */
juce::String bindingSource (const MidiBinding& binding)
{
    // Type 1 is a controller; any other type is named as a note.
    if (binding.type == 1)
        return "CC " + juce::String (binding.number);
    return midiNoteNameWithNumber (binding.number);
}

juce::String divisionText (int code)
{
    static const juce::StringArray texts{"DIV 1/8", "DIV 1/8T", "DIV 1/16", "DIV 1/16T", "DIV 1/32"};
    // Callers pass only codes 0 to 4; code 2, for example, gives "DIV 1/16".
    return texts[code];
}

/** A pad tooltip lists these of its track's bindings, in this order. */
struct PadBindingLine
{
    MidiAction action;
    const char* label;
};

// The array index is also the slot in PadTooltipBindings, so reordering these entries reorders the
// tooltip lines.
constexpr std::array<PadBindingLine, 5> padBindingLines{{{MidiAction::selectTrack, "Select"},
                                                         {MidiAction::toggleMute, "Mute"},
                                                         {MidiAction::toggleSolo, "Solo"},
                                                         {MidiAction::toggleSwing, "Swing"},
                                                         {MidiAction::toggleRandomness, "Random"}}};

const juce::String padHelpText =
    "Left-click: Select and preview\nRight-click: Track options\n\n"
    "SW: Toggle track affected by global swing\nRN: Toggle track affected by global randomise\n"
    "M: Toggle track mute\nS: Toggle track solo\n"
    "Ctrl-click M or Middle-click: Toggle exclusive mute\nCtrl-click S or Middle-click: Toggle exclusive "
    "solo";

/** Stores a value that a widget shows; true when the widget showed something else. */
template <typename Value>
bool changeField (Value& field, const Value& value)
{
    // Assigns only on a difference, so changeField (x, 3) with x already 3 leaves x alone and
    // returns false.
    if (field == value)
        return false;
    field = value;
    return true;
}

/** Stores what a text is made of; true when the text was made of something else,
    or not made yet, and has to be built. */
template <typename Value>
bool changeTextSource (std::optional<Value>& source, const Value& value)
{
    // An empty optional differs from every value, so the first call always builds the text.
    if (source == value)
        return false;
    source = value;
    return true;
}
} // namespace

//==============================================================================
void TamborixAudioProcessorEditor::updateTrackPads()
{
    const auto numTracks = static_cast<int> (trackPads.size());
    // Worked out once for all pads, because each pad's silenced state depends on whether any track
    // at all is soloed.
    bool anySoloed = false;
    for (int t = 0; t < numTracks; ++t)
        anySoloed = anySoloed || audioProcessor.isSoloed (t);

    for (int t = 0; t < numTracks; ++t)
    {
        // The timer runs this every tick: an unchanged pad must cost no painting.
        if (copyTrackIntoPad (t, anySoloed))
            trackPads[static_cast<size_t> (t)].repaint();
        // Checked every tick, but the tooltip text is rebuilt only when the track's bindings
        // change.
        updateTrackPadTooltip (t);
    }
}

bool TamborixAudioProcessorEditor::copyTrackIntoPad (int track, bool anySoloed)
{
    auto& pad = trackPads[static_cast<size_t> (track)];
    const auto displayStep = audioProcessor.displayStep.load (relaxed);
    // A negative display step means the transport is stopped.
    const auto stopped = displayStep < 0;
    // Stopped, the pads show what a click edits; playing, what is heard.
    const auto shownPattern =
        stopped ? audioProcessor.getSelectedPattern() : audioProcessor.getPlayingPattern();
    const auto playingStep =
        stopped ? -1 : audioProcessor.currentStepPerTrack[static_cast<size_t> (track)].load (relaxed);
    const auto muted = audioProcessor.isMuted (track);
    const auto soloed = audioProcessor.isSoloed (track);

    // The fields are combined with |= rather than ||, so every later field is still stored after
    // an earlier one has changed.
    bool changed = changeField (pad.showSteps, showStepsOnTrackPads);
    changed |= changeField (pad.stepMask, audioProcessor.getStepMask (shownPattern, track));
    changed |= changeField (pad.numSteps, audioProcessor.getTrackLength (shownPattern, track));
    changed |= changeField (pad.playingStep, playingStep);
    changed |= changeField (pad.isSelected, track == audioProcessor.getSelectedTrack());
    changed |= changeField (pad.isMuted, muted);
    changed |= changeField (pad.isSoloed, soloed);
    changed |= changeField (pad.isSwingEnabled, audioProcessor.isTrackSwingEnabled (track));
    changed |= changeField (pad.isRandomEnabled, audioProcessor.isTrackRandomEnabled (track));
    changed |= changeField (pad.trackName, audioProcessor.getTrackName (track));
    changed |= changeField (pad.noteLabel, midiNoteName (audioProcessor.getTrackNote (track)));
    // A pad is silenced when it is muted, or when some other track is soloed and this one is not.
    changed |= changeField (pad.isSilenced, muted || (anySoloed && !soloed));
    return changed;
}

void TamborixAudioProcessorEditor::updateTrackPadTooltip (int track)
{
    // The tooltip is made of the track's bindings alone: while they stay, the
    // timer has no text to build.
    PadTooltipBindings bindings{};
    // Slots for unbound actions keep their zero value, and the text loop below skips zero slots.
    for (size_t line = 0; line < padBindingLines.size(); ++line)
    {
        MidiBinding binding;
        if (audioProcessor.findBinding (static_cast<int> (padBindingLines[line].action), track, binding))
            bindings[line] = packMidiBinding (binding);
    }

    // Comparing the packed bindings with the cached ones is what skips the string building on an
    // unchanged tick.
    if (!changeTextSource (padTooltipBindings[static_cast<size_t> (track)], bindings))
        return;

    auto tooltip = padHelpText;
    for (size_t line = 0; line < padBindingLines.size(); ++line)
    {
        if (bindings[line] == 0)
            continue;
        const auto binding = unpackMidiBinding (bindings[line]);
        tooltip << "\n"
                << padBindingLines[line].label << ": Ch " << juce::String (binding.channel) << " "
                << bindingSource (binding);
    }
    trackPads[static_cast<size_t> (track)].setTooltip (tooltip);
}

// Bit i of each mask belongs to step button i; with a mask of 0b101, steps 0 and 2 are on.
void TamborixAudioProcessorEditor::updateStepButtons()
{
    const auto pattern = audioProcessor.getSelectedPattern();
    const auto track = audioProcessor.getSelectedTrack();
    const auto count = audioProcessor.getTrackLength (pattern, track);
    const auto steps = audioProcessor.getStepMask (pattern, track);
    const auto accents = audioProcessor.getAccentMask (pattern, track);

    for (size_t i = 0; i < stepButtons.size(); ++i)
    {
        auto& button = stepButtons[i];
        // The button repaints itself when its toggle state changes.
        button.setToggleState (((steps >> i) & 1u) != 0, juce::dontSendNotification);
        // Buttons past the track length are marked inactive; a 12-step track leaves buttons 12 to
        // 15 inactive.
        bool changed = changeField (button.isActive, static_cast<int> (i) < count);
        changed |= changeField (button.isAccented, ((accents >> i) & 1u) != 0);
        if (changed)
            button.repaint();
    }

    // The playing marker is refreshed here too, because the selected track may have changed.
    updatePlayingStep();
}

void TamborixAudioProcessorEditor::updatePlayingStep()
{
    const auto track = audioProcessor.getSelectedTrack();
    // Guards the index into currentStepPerTrack; with no valid track, -1 matches no button.
    const auto trackIsValid =
        track >= 0 && track < static_cast<int> (audioProcessor.currentStepPerTrack.size());
    const auto playing =
        trackIsValid ? audioProcessor.currentStepPerTrack[static_cast<size_t> (track)].load (relaxed) : -1;

    // Only the button whose stepIndex equals the playing step is marked, and only buttons whose
    // marker changes are repainted.
    for (auto& button : stepButtons)
        if (changeField (button.isPlaying, button.stepIndex == playing))
            button.repaint();
}

void TamborixAudioProcessorEditor::updatePatternButtons()
{
    const auto selected = audioProcessor.getSelectedPattern();
    const auto playing = audioProcessor.getPlayingPattern();
    const auto pending = audioProcessor.getPendingPattern();

    for (int j = 0; j < static_cast<int> (patternButtons.size()); ++j)
    {
        auto& button = patternButtons[static_cast<size_t> (j)];
        const auto hasContent = !audioProcessor.isPatternEmpty (j);
        const auto isSelected = j == selected;
        const auto isPlaying = j == playing;
        const auto isQueued = j == pending;

        // A button is repainted only when one of its four states differs from what it last showed.
        if (hasContent == button.hasContent && isSelected == button.isSelected &&
            isPlaying == button.isPlaying && isQueued == button.isQueued)
            continue;

        button.hasContent = hasContent;
        button.isSelected = isSelected;
        button.isPlaying = isPlaying;
        button.isQueued = isQueued;
        button.repaint();
    }
}

void TamborixAudioProcessorEditor::updatePatternTooltips()
{
    for (int j = 0; j < static_cast<int> (patternButtons.size()); ++j)
    {
        // Patterns are shown 1-based, so index 0 reads "Pattern 1".
        juce::String tooltip = "Pattern " + juce::String (j + 1);
        MidiBinding binding;
        if (audioProcessor.findBinding (static_cast<int> (MidiAction::selectPattern), j, binding))
        {
            tooltip << "\nMIDI Ch " << juce::String (binding.channel) << " : " << bindingSource (binding)
                    << " [Learned]";
        }
        else
        {
            // The fixed route: channel 16, note 12 upwards selects the patterns.
            const auto note = j + 12;
            // Pattern 0 shows note 12, pattern 1 note 13, and so on.
            tooltip << "\nMIDI Ch 16 : " << midiNoteNameWithNumber (note);
        }
        patternButtons[static_cast<size_t> (j)].setTooltip (tooltip);
    }
}

void TamborixAudioProcessorEditor::updateDivisionLabel()
{
    const auto pattern = audioProcessor.getSelectedPattern();
    // An out-of-range selected pattern shows code 2 on both the knob and the label.
    if (pattern < 0 || pattern >= TamborixAudioProcessor::numPatterns)
    {
        divisionKnob.setValue (2.0, juce::dontSendNotification);
        setDivisionLabel (2);
        return;
    }

    const auto code = audioProcessor.getPatternDivision (pattern);
    divisionKnob.setValue (code, juce::dontSendNotification);
    // A stored code outside 0..4 moves the knob but leaves the label text as it was.
    if (code >= 0 && code <= 4)
        setDivisionLabel (code);
}

void TamborixAudioProcessorEditor::setDivisionLabel (int code)
{
    if (changeTextSource (divisionLabelCode, code))
        divisionLabel.setText (divisionText (code), juce::dontSendNotification);
}

void TamborixAudioProcessorEditor::updateSwingLabel()
{
    const auto swing = audioProcessor.getGlobalSwing();
    swingKnob.setValue (swing, juce::dontSendNotification);
    // The label is rebuilt only when the rounded percent changes; 54.6 and 55.2 both show "SWING
    // 55%".
    if (const auto percent = juce::roundToInt (swing); changeTextSource (swingLabelPercent, percent))
        swingLabel.setText ("SWING " + juce::String (percent) + "%", juce::dontSendNotification);
}

void TamborixAudioProcessorEditor::updateRandomLabel()
{
    const auto randomness = audioProcessor.getGlobalRandomness();
    randomKnob.setValue (randomness, juce::dontSendNotification);
    if (const auto percent = juce::roundToInt (randomness); changeTextSource (randomLabelPercent, percent))
        randomLabel.setText ("RANDOM " + juce::String (percent) + "%", juce::dontSendNotification);
}

void TamborixAudioProcessorEditor::updateGateLabel()
{
    const auto gateMs = audioProcessor.getGateMs();
    gateKnob.setValue (gateMs, juce::dontSendNotification);
    setGateLabel (gateMs, false);
}

void TamborixAudioProcessorEditor::setGateLabel (double milliseconds, bool spaceBeforeUnit)
{
    const auto rounded = juce::roundToInt (milliseconds);
    // The cache key includes the spacing flag, so switching between "ms" and " ms" rebuilds the
    // text even at the same value.
    if (changeTextSource (gateLabelText, std::pair (rounded, spaceBeforeUnit)))
        gateLabel.setText ("GATE " + juce::String (rounded) + (spaceBeforeUnit ? " ms" : "ms"),
                           juce::dontSendNotification);
}

void TamborixAudioProcessorEditor::refreshControlDisplays()
{
    updateSwingLabel();
    updateRandomLabel();
    updateGateLabel();
    // Velocity knobs have no label of their own; the meters drawn in paint show their values.
    normalVelocityKnob.setValue (audioProcessor.getNormalVelocity(), juce::dontSendNotification);
    accentVelocityKnob.setValue (audioProcessor.getAccentVelocity(), juce::dontSendNotification);
}

void TamborixAudioProcessorEditor::updateVelocityMeters()
{
    // The editor paints the meters from the parameters as they are when it
    // paints, so a repaint asked for these values shows them or newer ones.
    if (changeField (meterVelocities,
                     std::pair (audioProcessor.getNormalVelocity(), audioProcessor.getAccentVelocity())))
        repaint();
}

//==============================================================================
void TamborixAudioProcessorEditor::timerCallback()
{
    // Only a window on screen can be resized by its user.
    if (!settledOnScreen)
        settledOnScreen = isShowing();

    // Runs first so that a flash ends on time even on a tick that changes nothing else.
    endPadFlashes();

    // A committed learn can change bindings for any control, so every display and tooltip is
    // refreshed.
    if (audioProcessor.commitMidiLearn())
    {
        updateTrackPads();
        updateStepButtons();
        updatePatternButtons();
        refreshControlDisplays();
        updatePatternTooltips();
    }

    followMuteSoloAndSelection();

    // The playing marker is updated only when the processor's display step has moved since the
    // last tick.
    if (const auto displayStep = audioProcessor.displayStep.load (relaxed); displayStep != lastPlayingStep)
    {
        lastPlayingStep = displayStep;
        updatePlayingStep();
    }

    updatePatternButtons();
    updateDivisionLabel();
    followVelocityAndGateParameters();

    updateRandomLabel();
    updateStepButtons();
    updateSwingLabel();
    updateGateLabel();
    updateTrackPads();
}

void TamborixAudioProcessorEditor::endPadFlashes()
{
    // Flash end times in padFlashUntil use the same millisecond counter.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    for (size_t i = 0; i < trackPads.size(); ++i)
    {
        auto& pad = trackPads[i];
        if (pad.isFlashing && now >= padFlashUntil[i])
        {
            pad.isFlashing = false;
            pad.repaint();
        }
    }
}

void TamborixAudioProcessorEditor::followMuteSoloAndSelection()
{
    const auto selectedTrack = audioProcessor.getSelectedTrack();

    // Bit t holds track t's mute or solo state, so a change on any track shows up as a changed
    // mask.
    uint8_t muteMask = 0;
    uint8_t soloMask = 0;
    for (int t = 0; t < TamborixAudioProcessor::numTracks; ++t)
    {
        if (audioProcessor.isMuted (t))
            muteMask = static_cast<uint8_t> (muteMask | (1u << t));
        if (audioProcessor.isSoloed (t))
            soloMask = static_cast<uint8_t> (soloMask | (1u << t));
    }

    if (muteMask != lastMuteMask || soloMask != lastSoloMask)
    {
        lastMuteMask = muteMask;
        lastSoloMask = soloMask;
        updateTrackPads();
    }

    // A newly selected track changes the highlighted pad, the step buttons and the knob values
    // together.
    if (selectedTrack != lastSelectedTrack)
    {
        lastSelectedTrack = selectedTrack;
        updateTrackPads();
        updateStepButtons();
        refreshControlDisplays();
    }
}

void TamborixAudioProcessorEditor::followVelocityAndGateParameters()
{
    const auto normal = audioProcessor.getNormalVelocity();
    const auto accent = audioProcessor.getAccentVelocity();
    // Written as "not equal" so that a NaN counts as a change.
    const auto differs = [] (double shown, double wanted) { return !(shown == wanted); };

    // Both knobs are set together whenever either one differs from its parameter.
    if (differs (normalVelocityKnob.getValue(), normal) || differs (accentVelocityKnob.getValue(), accent))
    {
        normalVelocityKnob.setValue (normal, juce::dontSendNotification);
        accentVelocityKnob.setValue (accent, juce::dontSendNotification);
    }
    // The meters keep their own record rather than follow the knobs: a pad
    // click, a newly selected track or a committed learn sets the knobs to new
    // velocities before this tick gets here.
    updateVelocityMeters();

    // When the gate parameter differs from the knob, the knob is set and the label is written with
    // a space before "ms".
    const auto gateMs = audioProcessor.getGateMs();
    if (differs (gateKnob.getValue(), gateMs))
    {
        gateKnob.setValue (gateMs, juce::dontSendNotification);
        setGateLabel (gateMs, true);
    }
}
