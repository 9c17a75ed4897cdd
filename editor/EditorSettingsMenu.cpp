#include "editor/TamborixAudioProcessorEditor.h"

void TamborixAudioProcessorEditor::showSettingsMenu() {}
