#pragma once

#include <algorithm>
#include <tuple>
#include <vector>

#include "engine/TamborixAudioProcessor.h"
#include "tests/support/ScriptedPlayHead.h"

/** One MIDI event the processor produced, placed on the timeline. */
struct RenderedEvent
{
    int64_t sample;
    int status;
    int note;
    int velocity;

    static RenderedEvent noteOn (int64_t sample, int note, int velocity)
    {
        return {sample, 0x99, note, velocity};
    }
    static RenderedEvent noteOff (int64_t sample, int note) { return {sample, 0x89, note, 0}; }

    bool isNoteOn() const { return (status & 0xF0) == 0x90 && velocity > 0; }
    bool isNoteOff() const { return (status & 0xF0) == 0x80; }
    bool operator== (const RenderedEvent&) const = default;

    /** Time first; at one sample, note-offs before note-ons. */
    bool operator<(const RenderedEvent& other) const
    {
        return std::tie (sample, status, note, velocity) <
               std::tie (other.sample, other.status, other.note, other.velocity);
    }

    friend void PrintTo (const RenderedEvent& event, std::ostream* os)
    {
        *os << "{" << event.sample << ", 0x" << std::hex << event.status << std::dec << ", " << event.note
            << ", " << event.velocity << "}";
    }
};

/** Drives a processor block by block through a scripted play head and
    collects its MIDI output with absolute sample positions. */
class BlockRenderer
{
public:
    explicit BlockRenderer (TamborixAudioProcessor& processorToDrive, double sampleRateToUse = 48000.0,
                            int maxBlockSize = 1024)
        : processor (processorToDrive), sampleRate (sampleRateToUse), audio (2, maxBlockSize)
    {
        processor.setPlayHead (&playHead);
        processor.setPlayConfigDetails (0, 2, sampleRate, maxBlockSize);
        processor.prepareToPlay (sampleRate, maxBlockSize);
    }

    ~BlockRenderer() { processor.setPlayHead (nullptr); }

    /** Renders one block with the transport rolling at the renderer's position. */
    std::vector<RenderedEvent> playBlock (int numSamples, double bpm = 120.0, juce::MidiBuffer input = {})
    {
        playHead.setPlaying (bpm, sampleRate, samplePosition);
        return renderBlock (numSamples, std::move (input));
    }

    /** Renders one block with the transport stopped. */
    std::vector<RenderedEvent> stopBlock (int numSamples, juce::MidiBuffer input = {})
    {
        playHead.setStopped();
        return renderBlock (numSamples, std::move (input));
    }

    /** Plays from the current position up to (not including) endSample. */
    std::vector<RenderedEvent> playUntil (int64_t endSample, int blockSize, double bpm = 120.0)
    {
        return play (endSample - samplePosition, blockSize, bpm);
    }

    /** Plays numSamples in blocks of blockSize (the last one may be shorter). */
    std::vector<RenderedEvent> play (int64_t numSamples, int blockSize, double bpm = 120.0)
    {
        std::vector<RenderedEvent> events;
        for (int64_t done = 0; done < numSamples;)
        {
            const auto size = static_cast<int> (std::min<int64_t> (blockSize, numSamples - done));
            auto block = playBlock (size, bpm);
            events.insert (events.end(), block.begin(), block.end());
            done += size;
        }
        return events;
    }

    /** Renders one block with whatever the play head currently reports. */
    std::vector<RenderedEvent> renderBlock (int numSamples, juce::MidiBuffer input = {})
    {
        audio.setSize (2, numSamples, false, false, true);
        processor.processBlock (audio, input);

        std::vector<RenderedEvent> events;
        for (const auto metadata : input)
        {
            const auto* data = metadata.data;
            events.push_back ({samplePosition + metadata.samplePosition, data[0],
                               metadata.numBytes > 1 ? data[1] : 0, metadata.numBytes > 2 ? data[2] : 0});
        }

        samplePosition += numSamples;
        return events;
    }

    TamborixAudioProcessor& processor;
    const double sampleRate;
    ScriptedPlayHead playHead;
    juce::AudioBuffer<float> audio;
    int64_t samplePosition = 0;
};

/** A rendering in time order, with note-offs first at any one sample, so that it
    compares with an expectation built track by track. */
inline std::vector<RenderedEvent> sortedEvents (std::vector<RenderedEvent> events)
{
    std::stable_sort (events.begin(), events.end());
    return events;
}

/** Sets a host parameter by its ID to a value in its own range, the way a host
    automates it (bypassing the engine's setters and their clamps). */
inline void setParameterValue (juce::AudioProcessor& processor, const juce::String& parameterId, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == parameterId)
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
}

/** Only the note-ons of a rendering. */
inline std::vector<RenderedEvent> noteOnsOf (const std::vector<RenderedEvent>& events)
{
    std::vector<RenderedEvent> noteOns;
    for (const auto& event : events)
        if (event.isNoteOn())
            noteOns.push_back (event);
    return noteOns;
}
