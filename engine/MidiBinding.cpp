/*
 * Converts bindings between their five fields and the one word a slot holds, and builds the two
 * smaller words that MIDI learn passes on: a source word matching a slot's low fourteen bits, and
 * a target word.
 */
#include "engine/MidiBinding.h"

uint64_t packMidiBinding (const MidiBinding& binding) noexcept
{
    const auto target = static_cast<uint64_t> (binding.target & 0xFF);
    const auto action = static_cast<uint64_t> (binding.action & 0xFF);
    const auto number = static_cast<uint64_t> (binding.number & 0x7F);
    const auto channel = static_cast<uint64_t> (binding.channel & 0x1F);
    // Bit 0 is always set, so a used slot is never 0; a controller on channel 10, number 36 gives
    // 36·128 + 10·4 + 3 = 4651 in the low bits.
    return ((((target * 256 + action) * 128 + number) * 32 + channel) * 4) + (binding.type == 1 ? 3u : 1u);
}

MidiBinding unpackMidiBinding (uint64_t word) noexcept
{
    MidiBinding binding;
    binding.type = static_cast<int32_t> ((word >> 1) & 0x1);
    binding.channel = static_cast<int32_t> ((word >> 2) & 0x1F);
    binding.number = static_cast<int32_t> ((word >> 7) & 0x7F);
    binding.action = static_cast<int32_t> ((word >> 14) & 0xFF);
    binding.target = static_cast<int32_t> ((word >> 22) & 0xFF);
    return binding;
}

int32_t packMidiSource (int type, int channel, int number) noexcept
{
    return (((number & 0x7F) * 32 + (channel & 0x1F)) * 4) + (type == 1 ? 3 : 1);
}

int32_t packLearnTarget (int action, int target) noexcept
{
    return (((target & 0xFF) * 256 + (action & 0xFF)) * 2) + 1;
}
