/*
 * Builds the right-click menus that arm or clear MIDI bindings for step buttons and knobs, and
 * routes the chosen item to the processor. Each show method passes a built menu and a handler
 * lambda to showMenuAt; the lambda captures the step or action by value and later calls the
 * matching result handler with the chosen id. The "clear" items are enabled only when findBinding
 * reports an existing binding for that action and target.
 */
#include "editor/TamborixAudioProcessorEditor.h"

#include "engine/MidiBinding.h"

namespace
{
// Ids start at 1 because a JUCE popup reports 0 when it is dismissed; the result handlers ignore 0
// in their default case.
enum StepMenuId
{
    learnToggleStep = 1,
    learnToggleAccent = 2,
    clearToggleStep = 3,
    clearToggleAccent = 4
};

enum ControlMenuId
{
    learnControl = 1,
    clearControl = 2
};

// The processor's learn and binding calls take the action as a plain int.
constexpr int toggleStepAction = static_cast<int> (MidiAction::toggleStep);
constexpr int toggleAccentAction = static_cast<int> (MidiAction::toggleAccent);

// Knob bindings act on global values, so they are always made with target 0.
constexpr int controlTarget = 0;
} // namespace

bool TamborixAudioProcessorEditor::learnMenuBindingExists (int action, int target) const
{
    // findBinding needs an output binding; only its true or false answer is used here.
    MidiBinding unused;
    return audioProcessor.findBinding (action, target, unused);
}

//==============================================================================
juce::PopupMenu TamborixAudioProcessorEditor::buildStepMenu (int step)
{
    juce::PopupMenu menu;
    juce::PopupMenu learnMenu;
    juce::PopupMenu clearMenu;
    // Each submenu gets the look and feel as well, or it would be drawn in the default style.
    menu.setLookAndFeel (&lookAndFeel);
    learnMenu.setLookAndFeel (&lookAndFeel);
    clearMenu.setLookAndFeel (&lookAndFeel);

    learnMenu.addItem (learnToggleStep, "Toggle Step", true, false);
    learnMenu.addItem (learnToggleAccent, "Toggle Accent", true, false);

    // Steps are bound per step index, so each step's menu checks its own bindings.
    const auto stepBound = learnMenuBindingExists (toggleStepAction, step);
    clearMenu.addItem (clearToggleStep, "Toggle Step", stepBound, false);
    const auto accentBound = learnMenuBindingExists (toggleAccentAction, step);
    clearMenu.addItem (clearToggleAccent, "Toggle Accent", accentBound, false);

    menu.addSubMenu ("MIDI Learn", learnMenu);
    menu.addSubMenu ("Clear MIDI Binding", clearMenu);
    return menu;
}

void TamborixAudioProcessorEditor::showStepMenu (int step)
{
    // A step outside the button range is ignored before it can index stepButtons.
    if (step < 0 || step >= static_cast<int> (stepButtons.size()))
        return;

    showMenuAt (buildStepMenu (step), stepButtons[(size_t)step],
                [step] (TamborixAudioProcessorEditor& editor, int id)
                { editor.handleStepMenuResult (step, id); });
}

void TamborixAudioProcessorEditor::handleStepMenuResult (int step, int id)
{
    // Learn items arm the processor to bind the next incoming MIDI message to this step; clear
    // items remove every binding of that action on this step.
    switch (id)
    {
        case learnToggleStep:
            audioProcessor.armMidiLearn (toggleStepAction, step);
            break;
        case learnToggleAccent:
            audioProcessor.armMidiLearn (toggleAccentAction, step);
            break;
        case clearToggleStep:
            audioProcessor.removeBindings (toggleStepAction, step);
            break;
        case clearToggleAccent:
            audioProcessor.removeBindings (toggleAccentAction, step);
            break;
        default:
            break;
    }
}

//==============================================================================
juce::PopupMenu TamborixAudioProcessorEditor::buildControlMidiLearnMenu (int action)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    // Knob menus have no submenus; only the clear item depends on an existing binding.
    const auto bound = learnMenuBindingExists (action, controlTarget);
    menu.addItem (learnControl, "MIDI Learn", true, false);
    menu.addItem (clearControl, "Clear MIDI Binding", bound, false);
    return menu;
}

void TamborixAudioProcessorEditor::showControlMidiLearnMenu (MidiLearnSlider& knob, int action)
{
    showMenuAt (buildControlMidiLearnMenu (action), knob,
                [action] (TamborixAudioProcessorEditor& editor, int id)
                { editor.handleControlMidiLearnMenuResult (action, id); });
}

// Both choices use target 0, the same target buildControlMidiLearnMenu checks.
void TamborixAudioProcessorEditor::handleControlMidiLearnMenuResult (int action, int id)
{
    switch (id)
    {
        case learnControl:
            audioProcessor.armMidiLearn (action, controlTarget);
            break;
        case clearControl:
            audioProcessor.removeBindings (action, controlTarget);
            break;
        default:
            break;
    }
}
