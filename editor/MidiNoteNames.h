#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** A note's name as the window shows it: sharps and the octave, middle C (60) in octave 4, so 36 is "C2".
    The names come from a table made once: the timer asks for every pad's name on every tick. */
inline juce::String midiNoteName (int note)
{
    static const auto names = []
    {
        std::array<juce::String, 128> table;
        for (size_t n = 0; n < table.size(); ++n)
            table[n] = juce::MidiMessage::getMidiNoteName (static_cast<int> (n), true, true, 4);
        return table;
    }();

    return juce::isPositiveAndBelow (note, static_cast<int> (names.size()))
               ? names[static_cast<size_t> (note)]
               : juce::String();
}

/** The name followed by the number: "C2 (36)". */
inline juce::String midiNoteNameWithNumber (int note)
{
    return midiNoteName (note) + " (" + juce::String (note) + ")";
}
