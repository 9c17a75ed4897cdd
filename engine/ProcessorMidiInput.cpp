/*
 * Sorts each block's incoming MIDI into events the plugin acts on, which are removed, and events
 * passed on to the output. A three-byte channel message first goes to MIDI learn and the learned
 * bindings. Failing those, notes on channel 16 select a pattern, and notes on channel 10 matching
 * a track's note select that track. Bound controllers act on every value for continuous actions
 * and on a rising edge through 64 for switches.
 */
#include "engine/TamborixAudioProcessor.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int patternSelectChannel = 16;
constexpr int trackSelectChannel = 10;
// Pattern p answers to note 12 + p on channel 16; note 14 selects pattern 2.
constexpr int lowestPatternNote = 12;

bool isNoteOnOrOff (const juce::uint8* data)
{
    const auto kind = data[0] & 0xF0;
    return kind == 0x90 || kind == 0x80;
}

bool isNoteOnWithVelocity (const juce::uint8* data)
{
    return (data[0] & 0xF0) == 0x90 && data[2] > 0;
}

int channelOf (const juce::uint8* data)
{
    return (data[0] & 0x0F) + 1;
}

/** Hosts hand on raw bytes, and JUCE looks only at the status byte, so a
    "controller 212" can arrive. Data bytes of 0x80 or more make no channel
    message: such an event must never index the latches or match a binding. */
bool hasValidDataBytes (const juce::uint8* data)
{
    return data[1] < 0x80 && data[2] < 0x80;
}

bool isContinuousAction (int action)
{
    return action >= static_cast<int> (MidiAction::setGlobalSwing) &&
           action <= static_cast<int> (MidiAction::setAccentVelocity);
}

bool isBelow (int value, int limit)
{
    return static_cast<unsigned> (value) < static_cast<unsigned> (limit);
}
} // namespace

//==============================================================================
void TamborixAudioProcessor::routeIncomingMidi (juce::MidiBuffer& midi)
{
    if (midi.isEmpty())
        return;

    // What passes is a subset of what came in, so once the collecting buffer can
    // hold the incoming bytes nothing below allocates. This only grows it when a
    // block brings more MIDI than any before (or prepareToPlay never ran).
    passedThroughMidi.clear();
    passedThroughMidi.ensureSize (static_cast<size_t> (midi.data.size()));

    for (const auto metadata : midi)
        if (!consumeIncomingEvent (metadata))
            passedThroughMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    // After the swap, the host's buffer holds only the events that were not consumed.
    midi.swapWith (passedThroughMidi);
}

bool TamborixAudioProcessor::consumeIncomingEvent (const juce::MidiMessageMetadata& event)
{
    // Every route looks at three-byte channel messages only; anything longer
    // (SysEx) or malformed passes untouched and is never copied into a MidiMessage.
    if (event.numBytes != 3 || !hasValidDataBytes (event.data))
        return false;

    const auto* data = event.data;
    // Learn capture and bindings come before the built-in routes, so a bound note on channel 16 or
    // 10 does what its binding says instead.
    if (handleLearnAndBindings (juce::MidiMessage (data[0], data[1], data[2])))
        return true;

    if (!isNoteOnOrOff (data))
        return false;

    const auto note = static_cast<int> (data[1]);
    const auto channel = channelOf (data);

    if (channel == patternSelectChannel && note >= lowestPatternNote &&
        note < lowestPatternNote + numPatterns)
    {
        const auto pattern = note - lowestPatternNote;
        // A note-off, or a note-on for a pattern that some binding already selects, is still
        // consumed but changes nothing.
        if (isNoteOnWithVelocity (data) &&
            !anyBindingFor (static_cast<int> (MidiAction::selectPattern), pattern))
        {
            selectedPattern.store (pattern, relaxed);
            pendingPattern.store (pattern, relaxed);
        }
        return true;
    }

    if (channel == trackSelectChannel)
    {
        // Notes on channel 10 that no track uses pass through.
        if (const auto track = findTrackForNote (note); track >= 0)
        {
            if (isNoteOnWithVelocity (data) &&
                !anyBindingFor (static_cast<int> (MidiAction::selectTrack), track))
            {
                selectedTrack.store (track, relaxed);
                requestPreview (track);
            }
            return true;
        }
    }

    return false;
}

//==============================================================================
bool TamborixAudioProcessor::handleLearnAndBindings (const juce::MidiMessage& message)
{
    // With fewer than three bytes, or a data byte of 0x80 or more, nothing is learned or bound.
    if (message.getRawDataSize() < 3)
        return false;

    const auto* data = message.getRawData();
    if (!hasValidDataBytes (data))
        return false;

    const auto kind = data[0] & 0xF0;
    const auto isController = kind == 0xB0;
    if (!isController && !isNoteOnOrOff (data))
        return false;

    const auto type = isController ? 1 : 0;
    const auto channel = channelOf (data);
    const auto number = static_cast<int> (data[1]);
    const auto isNoteOn = isNoteOnWithVelocity (data);
    const auto value = isController || isNoteOn ? static_cast<int> (data[2]) : 0;
    // A note-on and its note-off share one source; channel 10, note 36 gives 36·128 + 10·4 + 1 =
    // 4649.
    const auto source = packMidiSource (type, channel, number);

    // Capture only while armed and nothing waits for its commit.
    if (learnTarget.load (relaxed) != 0 && (isController || isNoteOn) && learnSource.load (relaxed) == 0)
    {
        // The captured event is consumed; its binding exists only once commitMidiLearn stores it.
        learnSource.store (source, relaxed);
        return true;
    }

    const auto binding = findBindingForSource (source);
    if (binding == 0)
        return false;

    const auto bound = unpackMidiBinding (binding);

    // A bound note acts on note-on only; its note-off is still consumed.
    if (!isController)
    {
        if (isNoteOn)
            performMidiAction (bound.action, bound.target, value);
    }
    else if (isContinuousAction (bound.action))
    {
        performMidiAction (bound.action, bound.target, value);
    }
    else
    {
        // A switch follows only the controller's rising edge through 64.
        auto& latched = ccLatch[channel - 1][number];
        // There is one latch per channel and controller number, and the indices stay in range
        // because channelOf gives 1 to 16 and the data bytes were checked below 0x80. Values 70,
        // 90, 30, 80 fire at 70 and at 80.
        const auto wasHigh = latched;
        latched = value >= 64;
        if (latched && !wasHigh)
            performMidiAction (bound.action, bound.target, value);
    }

    return true;
}

uint64_t TamborixAudioProcessor::findBindingForSource (int32_t source) const
{
    for (const auto& slot : bindingSlots)
        if (const auto word = slot.load (relaxed);
            word != 0 && (word & midiSourceBits) == static_cast<uint64_t> (source))
            return word;

    return 0;
}

void TamborixAudioProcessor::performMidiAction (int action, int target, int value)
{
    // For a note the value is its velocity, and for a controller its value, both 0 to 127 (a
    // note-off gives 0).
    const auto velocity = static_cast<float> (value);

    switch (static_cast<MidiAction> (action))
    {
        case MidiAction::selectPattern:
            // The unsigned compare also refuses negative targets.
            if (isBelow (target, numPatterns))
            {
                selectedPattern.store (target, relaxed);
                pendingPattern.store (target, relaxed);
            }
            break;
        case MidiAction::selectTrack:
            if (isBelow (target, numTracks))
            {
                selectedTrack.store (target, relaxed);
                requestPreview (target);
            }
            break;
        case MidiAction::toggleStep:
        {
            // Step toggles act on the step numbered by target in whichever track is selected.
            const auto track = getSelectedTrack();
            setStep (track, target, !getStep (track, target));
            break;
        }
        case MidiAction::toggleAccent:
        {
            const auto track = getSelectedTrack();
            setAccent (track, target, !getAccent (track, target));
            break;
        }
        case MidiAction::toggleMute:
            toggleMute (target);
            break;
        case MidiAction::toggleSolo:
            toggleSolo (target);
            break;
        case MidiAction::toggleSwing:
            toggleTrackSwingEnabled (target);
            break;
        case MidiAction::toggleRandomness:
            toggleTrackRandomEnabled (target);
            break;
        case MidiAction::setGlobalSwing:
            // 0 to 127 maps to 50 to 75; 64 gives about 62.6.
            setGlobalSwing (velocity * 25.0f / 127.0f + 50.0f);
            break;
        case MidiAction::setGlobalRandomness:
            // 0 to 127 maps to 0 to 100.
            setGlobalRandomness (velocity * 100.0f / 127.0f);
            break;
        case MidiAction::setGateMs:
            // 0 to 127 maps to 1 to 500 ms; 127 gives 500.
            setGateMs (velocity * 499.0f / 127.0f + 1.0f);
            break;
        case MidiAction::setNormalVelocity:
            setNormalVelocity (value);
            break;
        case MidiAction::setAccentVelocity:
            setAccentVelocity (value);
            break;
        // Action numbers outside the enum do nothing.
        default:
            break;
    }
}

int TamborixAudioProcessor::findTrackForNote (int note) const
{
    // The lowest track with the note wins; the result is -1 when no track has it.
    for (int t = 0; t < numTracks; ++t)
        if (tracks[(size_t)t].midiNote.load (relaxed) == note)
            return t;

    return -1;
}
