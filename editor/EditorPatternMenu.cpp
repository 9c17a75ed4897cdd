#include "editor/TamborixAudioProcessorEditor.h"

namespace
{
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
constexpr int cancelledAnswer = 1;
// JUCE also answers 0 when the box is closed from the window manager, so the
// action button reports a code of its own, turned back into 0 for the editor.
constexpr int actionButtonCode = 2;
constexpr const char* cancelButtonText = "Cancel";

juce::KeyPress letterKeyOf (const juce::String& buttonText)
{
    return juce::KeyPress (static_cast<int> (juce::CharacterFunctions::toLowerCase (buttonText[0])), 0, 0);
}

// JUCE's look gives a two-button box's second button the Escape key; here that
// button destroys a pattern, so Escape and Return both answer "Cancel" instead.
void giveEscapeAndReturnToCancel (juce::AlertWindow& box, const juce::String& actionButton)
{
    box.setEscapeKeyCancels (false); // a stray Escape must never fall through to answer 0

    const auto cancelLetter = letterKeyOf (cancelButtonText);
    if (auto* cancel = box.getButton (cancelButtonText))
    {
        cancel->clearShortcuts();
        cancel->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        cancel->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
        cancel->addShortcut (cancelLetter);
    }

    if (auto* action = box.getButton (actionButton))
    {
        action->clearShortcuts();
        if (letterKeyOf (actionButton) != cancelLetter)
            action->addShortcut (letterKeyOf (actionButton));
    }
}

/** Shows a modal "Cancel" / action box as a window of its own, built by the
    default look as AlertWindow::showAsync would; a box that cannot be made
    gives no answer at all, so the action is never taken unasked. */
void showCancelOrActBox (const juce::String& title, const juce::String& message,
                         const juce::String& actionButton, std::function<void (int)> onAnswer)
{
    auto* box = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        title, message, cancelButtonText, actionButton, {}, juce::MessageBoxIconType::WarningIcon, 2,
        nullptr);
    if (box == nullptr)
        return;

    giveEscapeAndReturnToCancel (*box, actionButton);
    if (auto* action = box->getButton (actionButton))
        action->setCommandToTrigger (nullptr, actionButtonCode, false);

    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [onAnswer = std::move (onAnswer)] (int result)
                              { onAnswer (result == actionButtonCode ? confirmedAnswer : cancelledAnswer); }),
                          true);
}
} // namespace

//==============================================================================
void TamborixAudioProcessorEditor::showPatternMenu (int pattern)
{
    if (static_cast<unsigned> (pattern) >= static_cast<unsigned> (TamborixAudioProcessor::numPatterns))
        return;

    showMenuAt (buildPatternMenu (pattern), patternButtons[static_cast<size_t> (pattern)],
                [pattern] (TamborixAudioProcessorEditor& editor, int id)
                { editor.handlePatternMenuResult (pattern, id); });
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
    for (int other = 0; other < TamborixAudioProcessor::numPatterns; ++other)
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
    // It comes up from the message queue, once the menu that asked for it has closed.
    auto onBoxAnswer = [safeEditor = juce::Component::SafePointer (this), pattern, onAnswer] (int answer)
    {
        if (safeEditor != nullptr)
            (safeEditor.getComponent()->*onAnswer) (pattern, answer);
    };

    juce::MessageManager::callAsync ([title, message, actionButton, onBoxAnswer]
                                     { showCancelOrActBox (title, message, actionButton, onBoxAnswer); });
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
    for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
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

    for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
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
