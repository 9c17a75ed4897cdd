#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A note's name as the window shows it: sharps and the octave, middle C (60) in octave 4, so 36 is "C2". */
inline juce::String midiNoteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}

/** The name followed by the number: "C2 (36)". */
inline juce::String midiNoteNameWithNumber (int note)
{
    return midiNoteName (note) + " (" + juce::String (note) + ")";
}
