#include "editor/TamborixAudioProcessorEditor.h"

void TamborixAudioProcessorEditor::showPatternMenu (int) {}
