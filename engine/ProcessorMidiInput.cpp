#include "engine/TamborixAudioProcessor.h"

void TamborixAudioProcessor::routeIncomingMidi (juce::MidiBuffer&) {}
