#include "editor/TamborixAudioProcessorEditor.h"

namespace
{
constexpr int numTracks = 8;
constexpr int numPatterns = 16;

enum PatternMenuId
{
    copyId = 1,
    pasteId = 2,
    duplicateId = 3,
    clearId = 4,
    midiLearnId = 10,
    clearMidiBindingId = 11
};

constexpr int selectPatternAction = static_cast<int> (MidiAction::selectPattern);

// The box answers 1 for "Cancel" (its first button) and 0 for the action.
constexpr int confirmedAnswer = 0;
} // namespace

//==============================================================================
void TamborixAudioProcessorEditor::showPatternMenu (int pattern)
{
    if (static_cast<unsigned> (pattern) >= static_cast<unsigned> (numPatterns))
        return;

    auto menu = buildPatternMenu (pattern);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&patternButtons[static_cast<size_t> (pattern)]),
        [safeEditor = juce::Component::SafePointer (this), pattern] (int id)
        {
            if (safeEditor != nullptr)
                safeEditor->handlePatternMenuResult (pattern, id);
        });
}

juce::PopupMenu TamborixAudioProcessorEditor::buildPatternMenu (int pattern)
{
    const auto hasSteps = !audioProcessor.isPatternEmpty (pattern);
    MidiBinding existing;
    const auto hasBinding = audioProcessor.findBinding (selectPatternAction, pattern, existing);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (copyId, "Copy", hasSteps, false);
    menu.addItem (pasteId, "Paste", patternClipboard.filled, false);
    menu.addItem (duplicateId, "Duplicate", hasSteps && anyOtherPatternEmpty (pattern), false);
    menu.addSeparator();
    menu.addItem (clearId, "Clear", hasSteps, false);
    menu.addSeparator();
    menu.addItem (midiLearnId, "MIDI Learn", true, false);
    menu.addItem (clearMidiBindingId, "Clear MIDI Binding", hasBinding, false);
    return menu;
}

bool TamborixAudioProcessorEditor::anyOtherPatternEmpty (int pattern) const
{
    for (int other = 0; other < numPatterns; ++other)
        if (other != pattern && audioProcessor.isPatternEmpty (other))
            return true;
    return false;
}

//==============================================================================
void TamborixAudioProcessorEditor::handlePatternMenuResult (int pattern, int id)
{
    const auto patternNumber = juce::String (pattern + 1);

    switch (id)
    {
        case copyId:
            copyPatternToClipboard (pattern);
            break;

        case pasteId:
            if (audioProcessor.isPatternEmpty (pattern))
                pastePatternFromClipboard (pattern);
            else
                askBeforeChangingPattern (pattern, "Overwrite Pattern?",
                                          "Replace the contents of Pattern " + patternNumber + "?", "Paste",
                                          &TamborixAudioProcessorEditor::onOverwritePatternConfirmed);
            break;

        case duplicateId:
            audioProcessor.duplicatePatternToNextEmpty (pattern);
            updatePatternButtons();
            break;

        case clearId:
            askBeforeChangingPattern (pattern, "Clear Pattern?",
                                      "Remove all steps and accents from Pattern " + patternNumber + "?",
                                      "Clear", &TamborixAudioProcessorEditor::onClearPatternConfirmed);
            break;

        case midiLearnId:
            audioProcessor.armMidiLearn (selectPatternAction, pattern);
            break;

        case clearMidiBindingId:
            audioProcessor.removeBindings (selectPatternAction, pattern);
            updatePatternTooltips();
            break;

        default:
            break;
    }
}

void TamborixAudioProcessorEditor::askBeforeChangingPattern (
    int pattern, const juce::String& title, const juce::String& message, const juce::String& actionButton,
    void (TamborixAudioProcessorEditor::*onAnswer) (int, int))
{
    // No parent or associated component: the box is a window of its own and may
    // outlive the editor, so the answer reaches the editor only through a safe pointer.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (title)
                             .withMessage (message)
                             .withButton ("Cancel")
                             .withButton (actionButton);

    juce::AlertWindow::showAsync (
        options,
        [safeEditor = juce::Component::SafePointer (this), pattern, onAnswer] (int answer)
        {
            if (safeEditor != nullptr)
                (safeEditor.getComponent()->*onAnswer) (pattern, answer);
        });
}

void TamborixAudioProcessorEditor::onOverwritePatternConfirmed (int pattern, int answer)
{
    if (answer == confirmedAnswer)
        pastePatternFromClipboard (pattern);
}

void TamborixAudioProcessorEditor::onClearPatternConfirmed (int pattern, int answer)
{
    if (answer != confirmedAnswer)
        return;

    audioProcessor.clearPattern (pattern);
    updatePatternButtons();
    if (pattern == audioProcessor.getSelectedPattern())
        updateStepButtons();
}

//==============================================================================
void TamborixAudioProcessorEditor::copyPatternToClipboard (int pattern)
{
    for (int track = 0; track < numTracks; ++track)
    {
        const auto index = static_cast<size_t> (track);
        patternClipboard.stepMasks[index] = audioProcessor.getStepMask (pattern, track);
        patternClipboard.accentMasks[index] = audioProcessor.getAccentMask (pattern, track);
        patternClipboard.lengths[index] = audioProcessor.getTrackLength (pattern, track);
    }
    patternClipboard.division = audioProcessor.getPatternDivision (pattern);
    patternClipboard.filled = true;
}

void TamborixAudioProcessorEditor::pastePatternFromClipboard (int pattern)
{
    if (!patternClipboard.filled)
        return;

    for (int track = 0; track < numTracks; ++track)
    {
        const auto index = static_cast<size_t> (track);
        audioProcessor.setPatternTrackMasks (pattern, track, patternClipboard.stepMasks[index],
                                             patternClipboard.accentMasks[index]);
        audioProcessor.setTrackLength (pattern, track, patternClipboard.lengths[index]);
    }
    audioProcessor.setPatternDivision (pattern, patternClipboard.division);

    updatePatternButtons();
    updateDivisionLabel();
    if (pattern == audioProcessor.getSelectedPattern())
        updateStepButtons();
}
