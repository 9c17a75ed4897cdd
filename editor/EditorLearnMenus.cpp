#include "editor/TamborixAudioProcessorEditor.h"

void TamborixAudioProcessorEditor::showStepMenu (int) {}
void TamborixAudioProcessorEditor::showControlMidiLearnMenu (MidiLearnSlider&, int) {}
