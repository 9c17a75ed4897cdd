/*
 * Test helpers that build timed MIDI input for the processor, make MidiBinding values for notes
 * and controllers, and count the parameter-change notifications a processor sends to its
 * listeners. midiBufferOf puts each message at the sample offset given with it. The two binding
 * helpers differ only in their first field: 0 for a note, 1 for a controller.
 * ParameterChangeCounter listens from its construction until its destruction.
 */
#pragma once

#include <initializer_list>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/TamborixAudioProcessor.h"

/** One incoming event and the sample it arrives at. */
struct TimedMessage
{
    juce::MidiMessage message;
    int sample = 0;
};

// Events keep their own sample offsets, so one brace list can spread several messages across a
// block.
inline juce::MidiBuffer midiBufferOf (std::initializer_list<TimedMessage> events)
{
    juce::MidiBuffer buffer;
    for (const auto& event : events)
        buffer.addEvent (event.message, event.sample);
    return buffer;
}

inline juce::MidiMessage noteOn (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
}

inline juce::MidiMessage noteOff (int channel, int note)
{
    return juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (0));
}

inline juce::MidiMessage controller (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

inline MidiBinding noteBinding (int channel, int note, MidiAction action, int target = 0)
{
    // The aggregate order is kind (0 for a note), channel, number, the action's integer value and
    // target.
    return {0, channel, note, static_cast<int32_t> (action), target};
}

inline MidiBinding controllerBinding (int channel, int number, MidiAction action, int target = 0)
{
    return {1, channel, number, static_cast<int32_t> (action), target};
}

/** Counts host notifications per parameter index. */
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    explicit ParameterChangeCounter (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    // Unregisters so the processor never calls a destroyed counter, which means the counter must
    // not outlive the processor it watches.
    ~ParameterChangeCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // Each host notification adds one to the slot for its parameter index, so total() is the
        // number of notifications received.
        ++changes[(size_t)index];
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int total() const
    {
        auto sum = 0;
        for (auto count : changes)
            sum += count;
        return sum;
    }

    juce::AudioProcessor& processor;
    std::array<int, 21> changes{};
};

// Parameter indices in the host's order.
namespace ParameterIndex
{
constexpr int globalSwing = 0;
constexpr int globalRandom = 1;
constexpr int gateMs = 2;
constexpr int normalVelocity = 3;
constexpr int accentVelocity = 4;
} // namespace ParameterIndex
