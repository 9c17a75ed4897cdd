#include "editor/TamborixAudioProcessorEditor.h"

#include "engine/ApplicationSettings.h"

TamborixAudioProcessorEditor::TamborixAudioProcessorEditor (TamborixAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), audioProcessor (processor), settings (openSettingsFile()),
      tooltipWindow (this, 600)
{
    setSize (956, 290);
    constructed = true;
}

TamborixAudioProcessorEditor::~TamborixAudioProcessorEditor()
{
    stopTimer();
}

void TamborixAudioProcessorEditor::paint (juce::Graphics&) {}

void TamborixAudioProcessorEditor::resized() {}
