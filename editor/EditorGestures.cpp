#include "editor/TamborixAudioProcessorEditor.h"

void TamborixAudioProcessorEditor::onTrackPadClick (int) {}
void TamborixAudioProcessorEditor::onTrackPadMute (int) {}
void TamborixAudioProcessorEditor::onTrackPadExclusiveMute (int) {}
void TamborixAudioProcessorEditor::onTrackPadSolo (int) {}
void TamborixAudioProcessorEditor::onTrackPadExclusiveSolo (int) {}
void TamborixAudioProcessorEditor::onTrackPadSwingToggle (int) {}
void TamborixAudioProcessorEditor::onTrackPadRandomToggle (int) {}
void TamborixAudioProcessorEditor::onStepPaintBegin (int, bool) {}
void TamborixAudioProcessorEditor::onStepPaintDrag (const juce::MouseEvent&) {}
void TamborixAudioProcessorEditor::onStepPaintEnd() {}
void TamborixAudioProcessorEditor::onStepSetLast (int) {}
void TamborixAudioProcessorEditor::onSwingChanged() {}
void TamborixAudioProcessorEditor::onRandomChanged() {}
void TamborixAudioProcessorEditor::onNormalVelocityChanged() {}
void TamborixAudioProcessorEditor::onAccentVelocityChanged() {}
void TamborixAudioProcessorEditor::onDivisionChanged() {}
void TamborixAudioProcessorEditor::onGateChanged() {}
void TamborixAudioProcessorEditor::onPatternClick (int) {}
