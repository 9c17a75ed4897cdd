#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A play head whose answer the test sets before each block. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    /** A rolling transport at a sample position, with the quarter-note
        position a sample-accurate host would give. */
    void setPlaying (double bpm, double sampleRate, int64_t samplePosition)
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm);
        info.setTimeInSamples (samplePosition);
        info.setPpqPosition (static_cast<double> (samplePosition) * bpm / (60.0 * sampleRate));
        position = info;
    }

    void setStopped()
    {
        PositionInfo info;
        info.setIsPlaying (false);
        position = info;
    }

    juce::Optional<PositionInfo> position;
};
