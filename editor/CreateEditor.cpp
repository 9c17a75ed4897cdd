#include "editor/TamborixAudioProcessorEditor.h"

// Defined beside the editor so that the engine itself never includes GUI code.
juce::AudioProcessorEditor* TamborixAudioProcessor::createEditor()
{
    return new TamborixAudioProcessorEditor (*this);
}
