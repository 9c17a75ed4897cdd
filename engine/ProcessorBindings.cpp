/*
 * Keeps the learned MIDI bindings in an array of atomic slot words, where 0 marks a free slot, and
 * finds, removes and stores them by source or by destination. Storing clears any slot that shares
 * the new binding's source or destination before taking the first free one. MIDI learn hands a
 * captured source and an armed target on through two atomics that commitMidiLearn empties.
 */
#include "engine/TamborixAudioProcessor.h"

#include <optional>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr uint64_t sourceBits = midiSourceBits;
constexpr uint64_t destinationBits = midiDestinationBits;

bool fitsEightBits (int value)
{
    // The unsigned cast makes a negative value fail too: -1 becomes far above 0xFF.
    return static_cast<unsigned> (value) <= 0xFFu;
}

/** The destination bits of a slot bound to (action, target); none when no slot
    can hold that pair, so that a value out of range never matches a masked one. */
std::optional<uint64_t> destinationOf (int action, int target)
{
    // packMidiBinding masks to eight bits, so an action of 256 would otherwise be looked up as 0.
    if (!fitsEightBits (action) || !fitsEightBits (target))
        return std::nullopt;

    return packMidiBinding ({0, 0, 0, action, target}) & destinationBits;
}

bool slotHasDestination (uint64_t word, uint64_t destination)
{
    return word != 0 && (word & destinationBits) == destination;
}
} // namespace

bool TamborixAudioProcessor::anyBindingFor (int action, int target) const
{
    MidiBinding unused;
    return findBinding (action, target, unused);
}

bool TamborixAudioProcessor::findBinding (int action, int target, MidiBinding& out) const
{
    const auto destination = destinationOf (action, target);
    if (!destination.has_value())
        return false;

    for (const auto& slot : bindingSlots)
    {
        if (const auto word = slot.load (relaxed); slotHasDestination (word, *destination))
        {
            out = unpackMidiBinding (word);
            return true;
        }
    }
    return false;
}

bool TamborixAudioProcessor::removeBindings (int action, int target)
{
    const auto destination = destinationOf (action, target);
    if (!destination.has_value())
        return false;

    auto removedAny = false;
    for (auto& slot : bindingSlots)
    {
        if (slotHasDestination (slot.load (relaxed), *destination))
        {
            // Every slot with that destination is cleared, not only the first.
            slot.store (0, relaxed);
            removedAny = true;
        }
    }
    return removedAny;
}

bool TamborixAudioProcessor::storeBinding (uint64_t packed)
{
    // One binding per source and one per destination: the new one replaces both.
    for (auto& slot : bindingSlots)
    {
        const auto word = slot.load (relaxed);
        if (word != 0
            && ((word & destinationBits) == (packed & destinationBits) || (word & sourceBits) == (packed & sourceBits)))
            slot.store (0, relaxed);
    }

    for (auto& slot : bindingSlots)
    {
        // Returns false only when every slot still holds a binding after the clearing.
        if (slot.load (relaxed) == 0)
        {
            slot.store (packed, relaxed);
            return true;
        }
    }
    return false;
}

bool TamborixAudioProcessor::addBinding (const MidiBinding& binding)
{
    // A channel counts 1 to 16 and fits the five channel bits; action 0 is refused, as a committed
    // learn also refuses it.
    const auto inRange = [] (int value, int low, int high) { return value >= low && value <= high; };

    // An action that does not fit its eight bits would be stored as another one.
    if (!inRange (binding.action, 1, 255) || !inRange (binding.channel, 1, 16) ||
        !inRange (binding.number, 0, 127) || !inRange (binding.target, 0, 255))
        return false;

    return storeBinding (packMidiBinding (binding));
}

void TamborixAudioProcessor::armMidiLearn (int action, int target)
{
    // The source is cleared before the target is set, so a source captured for an earlier arming
    // is not committed to this one.
    learnSource.store (0, relaxed);
    // packLearnTarget sets bit 0, so an armed target is never 0, even for action 0 and target 0.
    learnTarget.store (packLearnTarget (action, target), relaxed);
}

bool TamborixAudioProcessor::commitMidiLearn()
{
    const auto source = learnSource.exchange (0);
    // With nothing captured yet, the target stays armed.
    if (source == 0)
        return false;

    const auto destination = learnTarget.exchange (0);
    if (destination == 0)
        return false;

    MidiBinding binding;
    // The source word has the slot's low layout; the target word keeps the action in bits 1-8 and
    // the target in bits 9-16.
    binding.type = (source >> 1) & 0x1;
    binding.channel = (source >> 2) & 0x1F;
    binding.number = (source >> 7) & 0x7F;
    binding.action = (destination >> 1) & 0xFF;
    binding.target = (destination >> 9) & 0xFF;

    if (binding.action == 0 || binding.channel < 1 || binding.channel > 16)
        return false;

    return storeBinding (packMidiBinding (binding));
}
