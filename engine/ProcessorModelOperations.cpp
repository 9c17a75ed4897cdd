/*
 * Provides the editing side of the processor's model: the selected and playing patterns,
 * host-visible parameters, track names and notes, mute and solo, previews, and the pattern bank.
 * Every track, pattern and step index is checked before any array access, and an out-of-range
 * request is ignored or answered with a default. Pattern words and track flags are atomics
 * accessed with relaxed ordering, so the audio thread always reads each word whole while it is
 * being edited. Edits that span several words, such as copying a pattern, are not atomic as a
 * whole. Parameter setters clamp their input first and then go through JUCE's host-notifying path.
 */
#include "engine/TamborixAudioProcessor.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

bool isValidTrack (int track)
{
    // The cast turns any negative int into a huge unsigned value, so one comparison rejects both
    // ends; for example -1 becomes 4294967295 and fails, as does 8.
    return static_cast<unsigned> (track) < 8u;
}
bool isValidPattern (int pattern)
{
    return static_cast<unsigned> (pattern) < 16u;
}
bool isValidStep (int step)
{
    return static_cast<unsigned> (step) < 16u;
}

void setNotifyingHost (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// fetch_or and fetch_and change one bit in a single read-modify-write, so a concurrent change to
// another bit of the same word is not lost. The bit must be below 32; callers pass only checked
// steps below 16.
void setBitAtomically (std::atomic<uint32_t>& word, int bit, bool on)
{
    if (on)
        word.fetch_or (1u << bit);
    else
        word.fetch_and (~(1u << bit));
}

void toggleSwitch (juce::AudioParameterBool& parameter)
{
    // Writes a normalised 0 or 1 rather than toggling a stored value, so the host hears the new
    // state.
    parameter.setValueNotifyingHost (parameter.get() ? 0.0f : 1.0f);
}

// Each word is copied on its own, so a reader can see some tracks from the source and others still
// from the destination while the copy runs.
void copyPatternWords (const Pattern& source, Pattern& destination)
{
    destination.division.store (source.division.load (relaxed), relaxed);
    for (size_t t = 0; t < source.stepMask.size(); ++t)
    {
        destination.stepMask[t].store (source.stepMask[t].load (relaxed), relaxed);
        destination.accentMask[t].store (source.accentMask[t].load (relaxed), relaxed);
        destination.length[t].store (source.length[t].load (relaxed), relaxed);
    }
}
} // namespace

//==============================================================================
void TamborixAudioProcessor::setSelectedTrack (int track)
{
    if (isValidTrack (track))
        selectedTrack.store (track, relaxed);
}

int TamborixAudioProcessor::getSelectedTrack() const
{
    return selectedTrack.load (relaxed);
}
int TamborixAudioProcessor::getSelectedPattern() const
{
    return selectedPattern.load (relaxed);
}
int TamborixAudioProcessor::getPlayingPattern() const
{
    return playingPattern.load (relaxed);
}
int TamborixAudioProcessor::getPendingPattern() const
{
    return pendingPattern.load (relaxed);
}
bool TamborixAudioProcessor::isHostPlaying() const
{
    return hostPlaying.load (relaxed);
}

void TamborixAudioProcessor::selectPattern (int pattern)
{
    if (!isValidPattern (pattern))
        return;

    selectedPattern.store (pattern, relaxed);

    // While the host plays, the choice waits in pendingPattern for the clock to take it at its
    // quantised boundary. When stopped it plays at once, and -1 clears any earlier request still
    // waiting.
    if (isHostPlaying())
    {
        pendingPattern.store (pattern, relaxed);
    }
    else
    {
        playingPattern.store (pattern, relaxed);
        pendingPattern.store (-1, relaxed);
    }
}

//==============================================================================
void TamborixAudioProcessor::setGlobalSwing (float percent)
{
    // Clamps in plain units before conversion to 0..1; for example 80 becomes 75.
    setNotifyingHost (*globalSwingParam, juce::jlimit (50.0f, 75.0f, percent));
}

float TamborixAudioProcessor::getGlobalSwing() const
{
    return globalSwingParam->get();
}

void TamborixAudioProcessor::setGlobalRandomness (float percent)
{
    setNotifyingHost (*globalRandomParam, juce::jlimit (0.0f, 100.0f, percent));
}

float TamborixAudioProcessor::getGlobalRandomness() const
{
    return globalRandomParam->get();
}

void TamborixAudioProcessor::setGateMs (float milliseconds)
{
    setNotifyingHost (*gateMsParam, juce::jlimit (1.0f, 500.0f, milliseconds));
}

float TamborixAudioProcessor::getGateMs() const
{
    return gateMsParam->get();
}

void TamborixAudioProcessor::setNormalVelocity (int velocity)
{
    // Normal velocity stops at 126 so that accent can always sit strictly above it. For example,
    // with accent 100, setting normal to 110 raises accent to 111.
    const auto normal = juce::jlimit (1, 126, velocity);
    *normalVelocityParam = normal;

    if (accentVelocityParam->get() <= normal)
        *accentVelocityParam = normal + 1;
}

int TamborixAudioProcessor::getNormalVelocity() const
{
    return normalVelocityParam->get();
}

void TamborixAudioProcessor::setAccentVelocity (int velocity)
{
    // This mirrors setNormalVelocity: accent starts at 2 so normal can go one below it. For
    // example, with normal 100, setting accent to 90 lowers normal to 89.
    const auto accent = juce::jlimit (2, 127, velocity);
    *accentVelocityParam = accent;

    if (normalVelocityParam->get() >= accent)
        *normalVelocityParam = accent - 1;
}

int TamborixAudioProcessor::getAccentVelocity() const
{
    return accentVelocityParam->get();
}

bool TamborixAudioProcessor::isTrackSwingEnabled (int track) const
{
    return isValidTrack (track) && swingEnabled[(size_t)track]->get();
}

bool TamborixAudioProcessor::isTrackRandomEnabled (int track) const
{
    return isValidTrack (track) && randomEnabled[(size_t)track]->get();
}

void TamborixAudioProcessor::toggleTrackSwingEnabled (int track)
{
    if (isValidTrack (track))
        toggleSwitch (*swingEnabled[(size_t)track]);
}

void TamborixAudioProcessor::toggleTrackRandomEnabled (int track)
{
    if (isValidTrack (track))
        toggleSwitch (*randomEnabled[(size_t)track]);
}

//==============================================================================
void TamborixAudioProcessor::setTrackName (int track, const juce::String& name)
{
    if (!isValidTrack (track))
        return;

    // Compares after trimming, so a name that differs only in surrounding spaces neither changes
    // the stored name nor marks the map modified.
    const auto trimmed = name.trim();
    auto& stored = trackNames[(size_t)track];
    if (trimmed == stored)
        return;

    stored = trimmed;
    // Set only on a real change; isMidiMapModified reports it, and state saving stores it.
    midiMapModified = true;
}

juce::String TamborixAudioProcessor::getTrackName (int track) const
{
    return isValidTrack (track) ? trackNames[(size_t)track] : juce::String();
}

void TamborixAudioProcessor::setTrackNote (int track, int note)
{
    if (!isValidTrack (track))
        return;

    // Notes are clamped to 0..127; for example 200 is stored as 127, and a clamped value equal to
    // the current note leaves midiMapModified untouched.
    const auto clamped = juce::jlimit (0, 127, note);
    auto& stored = tracks[(size_t)track].midiNote;
    if (clamped == stored.load (relaxed))
        return;

    stored.store (clamped, relaxed);
    midiMapModified = true;
}

int TamborixAudioProcessor::getTrackNote (int track) const
{
    return isValidTrack (track) ? tracks[(size_t)track].midiNote.load (relaxed) : 36;
}

bool TamborixAudioProcessor::isMidiMapModified() const
{
    return midiMapModified;
}

//==============================================================================
void TamborixAudioProcessor::toggleMute (int track)
{
    if (!isValidTrack (track))
        return;

    auto& flag = tracks[(size_t)track].muted;
    flag.exchange (!flag.load (relaxed));
}

void TamborixAudioProcessor::toggleSolo (int track)
{
    if (!isValidTrack (track))
        return;

    auto& flag = tracks[(size_t)track].soloed;
    flag.exchange (!flag.load (relaxed));
}

void TamborixAudioProcessor::muteExclusive (int track)
{
    if (!isValidTrack (track))
        return;

    // Toggles exclusivity. If the track was unmuted, only it ends up muted. If it was muted, it is
    // unmuted and every other track is muted; for track 2 that is (true != true) = false for track
    // 2 and (false != true) = true for the rest.
    const auto wasMuted = isMuted (track);
    for (int t = 0; t < numTracks; ++t)
        tracks[(size_t)t].muted.store ((t == track) != wasMuted, relaxed);
}

void TamborixAudioProcessor::soloExclusive (int track)
{
    if (!isValidTrack (track))
        return;

    // If the track was soloed, every solo is cleared; otherwise it becomes the only soloed track.
    const auto wasSoloed = isSoloed (track);
    for (int t = 0; t < numTracks; ++t)
        tracks[(size_t)t].soloed.store (!wasSoloed && t == track, relaxed);
}

bool TamborixAudioProcessor::isMuted (int track) const
{
    return isValidTrack (track) && tracks[(size_t)track].muted.load (relaxed);
}

bool TamborixAudioProcessor::isSoloed (int track) const
{
    return isValidTrack (track) && tracks[(size_t)track].soloed.load (relaxed);
}

bool TamborixAudioProcessor::requestPreview (int track)
{
    // Returns false only when the transport plays and previews during playback are off. An invalid
    // track still returns true but queues nothing. A newer request replaces one the audio thread
    // has not yet taken.
    if (isHostPlaying() && !enablePreviewDuringPlayback.load (relaxed))
        return false;

    if (isValidTrack (track))
        pendingPreviewTrack.exchange (track);

    return true;
}

//==============================================================================
Pattern* TamborixAudioProcessor::selectedPatternPtr()
{
    const auto index = selectedPattern.load (relaxed);
    // This is null when the stored selection is out of range; the step and accent calls then do
    // nothing or answer false.
    return isValidPattern (index) ? &patterns[(size_t)index] : nullptr;
}

const Pattern* TamborixAudioProcessor::selectedPatternPtr() const
{
    const auto index = selectedPattern.load (relaxed);
    return isValidPattern (index) ? &patterns[(size_t)index] : nullptr;
}

void TamborixAudioProcessor::setStep (int track, int step, bool on)
{
    if (auto* pattern = selectedPatternPtr();
        pattern != nullptr && isValidTrack (track) && isValidStep (step))
        setBitAtomically (pattern->stepMask[(size_t)track], step, on);
}

bool TamborixAudioProcessor::getStep (int track, int step) const
{
    const auto* pattern = selectedPatternPtr();
    // The >> binds tighter than &, so this tests bit step of the track's mask.
    return pattern != nullptr && isValidTrack (track) && isValidStep (step) &&
           (pattern->stepMask[(size_t)track].load (relaxed) >> step & 1u) != 0;
}

void TamborixAudioProcessor::setAccent (int track, int step, bool on)
{
    if (auto* pattern = selectedPatternPtr();
        pattern != nullptr && isValidTrack (track) && isValidStep (step))
        setBitAtomically (pattern->accentMask[(size_t)track], step, on);
}

bool TamborixAudioProcessor::getAccent (int track, int step) const
{
    const auto* pattern = selectedPatternPtr();
    return pattern != nullptr && isValidTrack (track) && isValidStep (step) &&
           (pattern->accentMask[(size_t)track].load (relaxed) >> step & 1u) != 0;
}

// Copies one track's accent mask onto every track of the selected pattern, itself included; step
// masks are left as they are.
void TamborixAudioProcessor::copyAccentsToAllTracks (int track)
{
    auto* pattern = selectedPatternPtr();
    if (pattern == nullptr || !isValidTrack (track))
        return;

    const auto accents = pattern->accentMask[(size_t)track].load (relaxed);
    for (auto& mask : pattern->accentMask)
        mask.store (accents, relaxed);
}

void TamborixAudioProcessor::setPatternTrackMasks (int pattern, int track, uint32_t steps, uint32_t accents)
{
    if (!isValidPattern (pattern) || !isValidTrack (track))
        return;

    auto& target = patterns[(size_t)pattern];
    // Only the low 16 bits are kept, one per step; for example 0x1FFFF is stored as 0xFFFF.
    target.stepMask[(size_t)track].store (steps & 0xFFFFu, relaxed);
    target.accentMask[(size_t)track].store (accents & 0xFFFFu, relaxed);
}

uint32_t TamborixAudioProcessor::getStepMask (int pattern, int track) const
{
    return isValidPattern (pattern) && isValidTrack (track)
               ? patterns[(size_t)pattern].stepMask[(size_t)track].load (relaxed)
               : 0u;
}

uint32_t TamborixAudioProcessor::getAccentMask (int pattern, int track) const
{
    return isValidPattern (pattern) && isValidTrack (track)
               ? patterns[(size_t)pattern].accentMask[(size_t)track].load (relaxed)
               : 0u;
}

void TamborixAudioProcessor::setTrackLength (int pattern, int track, int length)
{
    // Length is clamped to 1..16, so 0 becomes 1 and 20 becomes 16.
    if (isValidPattern (pattern) && isValidTrack (track))
        patterns[(size_t)pattern].length[(size_t)track].store (juce::jlimit (1, 16, length), relaxed);
}

int TamborixAudioProcessor::getTrackLength (int pattern, int track) const
{
    return isValidPattern (pattern) && isValidTrack (track)
               ? patterns[(size_t)pattern].length[(size_t)track].load (relaxed)
               : 16;
}

void TamborixAudioProcessor::setPatternDivision (int pattern, int code)
{
    // The code is stored as given, unlike length.
    if (isValidPattern (pattern))
        patterns[(size_t)pattern].division.store (code, relaxed);
}

int TamborixAudioProcessor::getPatternDivision (int pattern) const
{
    return isValidPattern (pattern) ? patterns[(size_t)pattern].division.load (relaxed) : 2;
}

bool TamborixAudioProcessor::isPatternEmpty (int pattern) const
{
    if (!isValidPattern (pattern))
        return true;

    // Only step masks count, so a pattern holding nothing but accents is reported empty and
    // duplicatePatternToNextEmpty may overwrite it.
    const auto& masks = patterns[(size_t)pattern].stepMask;
    return std::all_of (masks.begin(), masks.end(),
                        [] (const auto& mask) { return mask.load (relaxed) == 0; });
}

void TamborixAudioProcessor::clearPattern (int pattern)
{
    if (!isValidPattern (pattern))
        return;

    patterns[(size_t)pattern].clear();
}

void TamborixAudioProcessor::copyPattern (int source, int destination)
{
    // Copying a pattern onto itself is skipped.
    if (isValidPattern (source) && isValidPattern (destination) && source != destination)
        copyPatternWords (patterns[(size_t)source], patterns[(size_t)destination]);
}

int TamborixAudioProcessor::duplicatePatternToNextEmpty (int source)
{
    if (!isValidPattern (source))
        return -1;

    // The search wraps around the bank starting after the source; for source 14 it checks 15, 0, 1
    // and so on up to 13. It returns -1 when no other pattern is empty.
    for (int offset = 1; offset < numPatterns; ++offset)
    {
        const auto candidate = (source + offset) % numPatterns;
        if (isPatternEmpty (candidate))
        {
            copyPattern (source, candidate);
            return candidate;
        }
    }

    return -1;
}
