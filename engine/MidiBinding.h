#pragma once

#include <cstdint>

/** The actions a learned MIDI source can drive. 1 to 8 are switches that act on
    a note-on or a rising controller; 9 to 13 follow every value. */
enum class MidiAction : int32_t
{
    selectPattern = 1,
    selectTrack = 2,
    toggleStep = 3,
    toggleAccent = 4,
    toggleMute = 5,
    toggleSolo = 6,
    toggleSwing = 7,
    toggleRandomness = 8,
    setGlobalSwing = 9,
    setGlobalRandomness = 10,
    setGateMs = 11,
    setNormalVelocity = 12,
    setAccentVelocity = 13
};

/** One learned binding. type: 0 note, 1 controller; channel 1 to 16. */
struct MidiBinding
{
    int32_t type = 0;
    int32_t channel = 0;
    int32_t number = 0;
    int32_t action = 0;
    int32_t target = 0;
};

// Slot word layout: bit 0 used, bit 1 controller, bits 2-6 channel, bits 7-13
// number (the source), bits 14-21 action, bits 22-29 target (the destination).
constexpr uint64_t midiSourceBits = 0x3FFFu;
constexpr uint64_t midiDestinationBits = 0xFFFFull << 14;

uint64_t packMidiBinding (const MidiBinding& binding) noexcept;
MidiBinding unpackMidiBinding (uint64_t word) noexcept;
int32_t packMidiSource (int type, int channel, int number) noexcept;
int32_t packLearnTarget (int action, int target) noexcept;
