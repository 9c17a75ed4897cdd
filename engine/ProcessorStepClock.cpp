#include "engine/StepClockMath.h"
#include "engine/TamborixAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int midiChannel = 10;
constexpr juce::uint8 previewVelocity = 100;

void addNoteOn (juce::MidiBuffer& midi, int note, int velocity, int sample)
{
    midi.addEvent (juce::MidiMessage::noteOn (midiChannel, note, static_cast<juce::uint8> (velocity)),
                   sample);
}

void addNoteOff (juce::MidiBuffer& midi, int note, int sample)
{
    midi.addEvent (juce::MidiMessage::noteOff (midiChannel, note, static_cast<juce::uint8> (0)), sample);
}

int64_t floorToInt64 (double value)
{
    return static_cast<int64_t> (std::floor (value));
}

/** Draws from the track's generator; with probability randomAmount the state is
    replaced by a fresh random bit. */
bool maybeRandomise (bool state, float randomPercent, uint32_t& rngState)
{
    if (randomPercent <= 0.0f)
        return state;

    if (randomDrawReplacesState (randomPercent, xorshift32Step (rngState)))
        return (xorshift32Step (rngState) & 1u) != 0;

    return state;
}
} // namespace

void TamborixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();

    // The routes ask whether the transport plays (previews, pattern choices), so
    // the block's own transport state is settled before its MIDI is routed.
    const auto numSamples = buffer.getNumSamples();
    const auto position = currentBlockPosition (numSamples);
    hostPlaying.store (position.playing, std::memory_order_relaxed);

    routeIncomingMidi (midi);
    playPendingPreview (midi);

    if (position.playing && position.positionKnown)
    {
        scheduleGateEnds (numSamples);
        runClock (position, numSamples, midi);
    }
    else if (position.playing)
    {
        // The transport plays from a position the host keeps to itself: sounding
        // notes run out by their gates, and the clock starts afresh wherever the
        // position shows up again.
        countDownGates (numSamples, midi);
        wasPlaying = false;
    }
    else
    {
        countDownGates (numSamples, midi);
        handleStoppedTransport (midi);
    }
}

BlockPosition TamborixAudioProcessor::currentBlockPosition (int numSamples)
{
    // The tracker carries a running transport through play heads that answer with
    // nothing for a while; without any play head there is no transport at all.
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
    {
        positionTracker.reset();
        return {};
    }

    return positionTracker.update (playHead->getPosition(), getSampleRate(), numSamples);
}

void TamborixAudioProcessor::playPendingPreview (juce::MidiBuffer& midi)
{
    const auto track = pendingPreviewTrack.exchange (-1);
    if (track < 0 || track >= numTracks)
        return;

    auto& state = tracks[(size_t)track];
    if (state.noteSounding)
        addNoteOff (midi, state.soundingNote, 0);

    const auto note = state.midiNote.load (std::memory_order_relaxed) & 0x7F;
    addNoteOn (midi, note, previewVelocity, 0);
    state.soundingNote = note;
    state.noteSounding = true;
    state.soundingIsPreview = true;
    state.gateSamplesLeft = gateLengthInSamples (gateMsParam->get(), getSampleRate());
    state.gateEndSample = -1;
}

void TamborixAudioProcessor::countDownGates (int numSamples, juce::MidiBuffer& midi)
{
    scheduleGateEnds (numSamples);

    for (auto& track : tracks)
    {
        if (track.noteSounding && track.gateEndSample >= 0)
        {
            addNoteOff (midi, track.soundingNote, track.gateEndSample);
            silenceTrack (track);
        }
    }
}

// Counting a gate down sample by sample ends it at sample (gate - 1) of this
// block, or at sample 0 when it has already run out.
void TamborixAudioProcessor::scheduleGateEnds (int numSamples)
{
    for (auto& track : tracks)
    {
        track.gateEndSample = -1;
        if (!track.noteSounding || numSamples <= 0)
            continue;

        if (track.gateSamplesLeft > numSamples)
            track.gateSamplesLeft -= numSamples;
        else
            track.gateEndSample = std::max (0, track.gateSamplesLeft - 1);
    }
}

// While the clock runs, gates that run out inside the block end from the clock's
// own loop rather than all up front: a step that the track reaches earlier in the
// block then ends the note before its own note-on, where an up-front note-off at a
// later sample would cut the new note short and leave a stray note-off behind.
void TamborixAudioProcessor::endExpiredGates (int sample, juce::MidiBuffer& midi)
{
    for (auto& track : tracks)
    {
        if (track.noteSounding && track.gateEndSample == sample)
        {
            addNoteOff (midi, track.soundingNote, sample);
            silenceTrack (track);
        }
    }
}

void TamborixAudioProcessor::silenceTrack (TrackState& track)
{
    track.gateEndSample = -1;
    track.noteSounding = false;
    track.soundingIsPreview = false;
    track.soundingNote = -1;
    track.gateSamplesLeft = 0;
}

Pattern& TamborixAudioProcessor::playingPatternRef()
{
    const auto index = playingPattern.load (std::memory_order_relaxed);
    return patterns[(size_t)juce::jlimit (0, numPatterns - 1, index)];
}

// The previous position is one the clock processed, not position minus one
// sample length: the two are rounded differently, and a boundary lying between
// them would never be seen as crossed, so the pattern would wait a bar or a beat.
// It is the furthest one processed, and only a forward crossing counts: a host
// that steps back a few samples has not reached a new boundary, neither on the
// way back nor when it passes the old one again.
bool TamborixAudioProcessor::mayTakePendingPattern (double previousPosition, double position) const
{
    switch (patternChangeQuantisation.load (std::memory_order_relaxed))
    {
        case 0:
            return true;
        case 1:
            return floorToInt64 (position) > floorToInt64 (previousPosition);
        case 2:
        {
            const auto stepsPerQuarter = stepsPerQuarterForDivision (
                patterns[(size_t)juce::jlimit (0, numPatterns - 1,
                                               playingPattern.load (std::memory_order_relaxed))]
                    .division.load (std::memory_order_relaxed));
            const auto step = floorToInt64 (stepsPerQuarter * position);
            return step > floorToInt64 (previousPosition * stepsPerQuarter) && step % 16 == 0;
        }
        default:
            return false;
    }
}

void TamborixAudioProcessor::runClock (const BlockPosition& position, int numSamples, juce::MidiBuffer& midi)
{
    const auto ppq = position.ppq;
    const auto sampleLength = position.bpm / (getSampleRate() * 60.0);

    // A block that continues the run goes on from wherever the host's tempo put
    // it; otherwise more than four samples off is the host having jumped.
    const auto jumped = !position.continuesRun && std::abs (ppq - expectedNextPpq) >
                                                      HostPositionTracker::continuitySamples * sampleLength;
    if (!wasPlaying || jumped)
    {
        // Gates that run out at the first sample end before the reset, as the
        // countdown that precedes the clock ends them.
        endExpiredGates (0, midi);
        allNotesOff (midi);
        lastSixteenth = -1;
        for (auto& track : tracks)
            track.lastStepIndex = -1;
        furthestClockPpq = ppq - sampleLength;
    }
    wasPlaying = true;

    // Parameters only change between blocks (or in routing, which ran already).
    std::array<float, numTracks> swingPercent{};
    const auto globalSwing = globalSwingParam->get();
    for (size_t t = 0; t < swingPercent.size(); ++t)
        swingPercent[t] = swingEnabled[t]->get() ? globalSwing : 50.0f;

    for (int sample = 0; sample < numSamples; ++sample)
    {
        endExpiredGates (sample, midi);

        // Within a run the clock never goes back: where the host's position lies
        // a little behind what was played already, the clock waits for it, so no
        // step plays twice.
        const auto now = std::max (ppq + sample * sampleLength, furthestClockPpq);

        if (const auto sixteenth = floorToInt64 (4.0 * now); sixteenth != lastSixteenth)
        {
            lastSixteenth = sixteenth;
            displayStep.store (static_cast<int32_t> (((sixteenth % 16) + 16) % 16),
                               std::memory_order_relaxed);
        }

        if (mayTakePendingPattern (furthestClockPpq, now))
            if (const auto taken = pendingPattern.exchange (-1); taken >= 0)
                playingPattern.store (taken, std::memory_order_relaxed);
        furthestClockPpq = std::max (furthestClockPpq, now);

        const auto& pattern = playingPatternRef();
        if (const auto division = pattern.division.load (std::memory_order_relaxed); division != lastDivision)
        {
            lastDivision = division;
            for (auto& track : tracks)
                track.lastStepIndex = -1;
        }

        const auto stepsPerQuarter = stepsPerQuarterForDivision (lastDivision);

        for (int t = 0; t < numTracks; ++t)
        {
            auto& track = tracks[(size_t)t];
            const auto step = computeSwungStepIndex (now, stepsPerQuarter, swingPercent[(size_t)t]);
            if (step == track.lastStepIndex)
                continue;

            track.lastStepIndex = step;
            const int64_t length = pattern.length[(size_t)t].load (std::memory_order_relaxed);
            const auto wrapped = static_cast<int> (((step % length) + length) % length);
            triggerStep (t, wrapped, sample, midi);
            currentStepPerTrack[(size_t)t].store (wrapped, std::memory_order_relaxed);
        }
    }

    expectedNextPpq = ppq + numSamples * sampleLength;
}

void TamborixAudioProcessor::handleStoppedTransport (juce::MidiBuffer& midi)
{
    allNotesOff (midi);
    lastSixteenth = -1;
    wasPlaying = false;
    lastDivision = 2;
    displayStep.store (-1, std::memory_order_relaxed);

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        tracks[t].lastStepIndex = -1;
        currentStepPerTrack[t].store (-1, std::memory_order_relaxed);
    }

    if (const auto taken = pendingPattern.exchange (-1); taken >= 0)
        playingPattern.store (taken, std::memory_order_relaxed);
}

void TamborixAudioProcessor::triggerStep (int track, int step, int samplePosition, juce::MidiBuffer& midi)
{
    auto& state = tracks[(size_t)track];

    if (state.muted.load (std::memory_order_relaxed))
        return;

    const auto anySolo =
        std::any_of (tracks.begin(), tracks.end(),
                     [] (const TrackState& t) { return t.soloed.load (std::memory_order_relaxed); });
    if (anySolo && !state.soloed.load (std::memory_order_relaxed))
        return;

    const auto& pattern = playingPatternRef();
    const auto mask = pattern.stepMask[(size_t)track].load (std::memory_order_relaxed);
    if (mask == 0)
        return;

    const auto randomPercent = randomEnabled[(size_t)track]->get() ? globalRandomParam->get() : 0.0f;
    const auto bit = 1u << step;

    if (!maybeRandomise ((mask & bit) != 0, randomPercent, state.rngState))
        return;

    if (state.noteSounding)
    {
        addNoteOff (midi, state.soundingNote, samplePosition);
        silenceTrack (state);
    }

    const auto accentMask = pattern.accentMask[(size_t)track].load (std::memory_order_relaxed);
    const auto accent = maybeRandomise ((accentMask & bit) != 0, randomPercent, state.rngState);
    const auto velocity = accent ? accentVelocityParam->get() : normalVelocityParam->get();
    if (velocity == 0)
        return;

    const auto note = state.midiNote.load (std::memory_order_relaxed) & 0x7F;
    addNoteOn (midi, note, velocity, samplePosition);
    state.noteSounding = true;
    state.soundingNote = note;
    state.soundingIsPreview = false;
    state.gateSamplesLeft = gateLengthInSamples (gateMsParam->get(), getSampleRate());
    state.gateEndSample = -1;
}

void TamborixAudioProcessor::allNotesOff (juce::MidiBuffer& midi)
{
    for (auto& track : tracks)
    {
        // A note whose gate runs out in this block has, by the countdown's rule,
        // already ended there; its note-off stays at that sample.
        if (!track.noteSounding || track.soundingIsPreview || track.gateEndSample >= 0)
            continue;

        addNoteOff (midi, track.soundingNote, 0);
        track.noteSounding = false;
        track.gateSamplesLeft = 0;
    }
}
