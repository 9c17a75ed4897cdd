#include "editor/TamborixAudioProcessorEditor.h"

void TamborixAudioProcessorEditor::showTrackPadMenu (int) {}
