#include "editor/TamborixAudioProcessorEditor.h"

void TamborixAudioProcessorEditor::updateTrackPads() {}
void TamborixAudioProcessorEditor::updateStepButtons() {}
void TamborixAudioProcessorEditor::updateSwingLabel() {}
void TamborixAudioProcessorEditor::updateRandomLabel() {}
void TamborixAudioProcessorEditor::updateGateLabel() {}
void TamborixAudioProcessorEditor::updateDivisionLabel() {}
void TamborixAudioProcessorEditor::updatePatternTooltips() {}
void TamborixAudioProcessorEditor::updatePatternButtons() {}
void TamborixAudioProcessorEditor::updatePlayingStep() {}
void TamborixAudioProcessorEditor::refreshControlDisplays() {}
void TamborixAudioProcessorEditor::timerCallback() {}
