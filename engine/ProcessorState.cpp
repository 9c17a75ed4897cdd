#include "engine/TamborixAudioProcessor.h"
#include "engine/io/NumberText.h"
#include "engine/io/Utf8Text.h"
#include "engine/io/ValueTreeStreamCheck.h"

#include <cmath>
#include <limits>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int stateVersion = 5;

bool isBelow (int64_t value, int64_t bound)
{
    return static_cast<uint64_t> (value) < static_cast<uint64_t> (bound);
}

int switchMask (const std::array<juce::AudioParameterBool*, 8>& switches)
{
    auto mask = 0;
    for (size_t i = 0; i < switches.size(); ++i)
        if (static_cast<const juce::AudioProcessorParameter*> (switches[i])->getValue() >= 0.5f)
            mask |= 1 << i;
    return mask;
}

/** Whether the value is one juce::var converts to a number exactly: an int,
    an int64 or a bool. */
bool holdsWholeNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isBool();
}

/** A double as a 64-bit integer, saturating: converting a NaN or an
    out-of-range double straight to an integer is undefined. */
int64_t saturatingInt64 (double number, int64_t defaultValue)
{
    if (std::isnan (number))
        return defaultValue;

    constexpr auto limit = 9.0e18;
    return static_cast<int64_t> (juce::jlimit (-limit, limit, number));
}

/** A property as a 64-bit integer, read as juce::var reads one except where
    that would be undefined: a double saturates, and text is read as the
    number it spells (through the same bounded reader as the settings file),
    then taken as that double would be. A value that holds no number (a
    binary block, an undefined or void value) counts as missing. */
int64_t readInt64 (const juce::ValueTree& tree, const juce::Identifier& name, int64_t defaultValue)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return defaultValue;
    if (holdsWholeNumber (*value))
        return static_cast<juce::int64> (*value);
    if (value->isDouble())
        return saturatingInt64 (static_cast<double> (*value), defaultValue);
    if (value->isString())
        return saturatingInt64 (readDoubleFromText (value->toString()), defaultValue);
    return defaultValue;
}

/** A property as juce::var reads an int (an int64 keeps its low 32 bits), except
    that a double or a number in text beyond the int range saturates. */
int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value != nullptr && holdsWholeNumber (*value))
        return static_cast<int> (*value);

    using Limits = std::numeric_limits<int>;
    return static_cast<int> (
        juce::jlimit<int64_t> (Limits::min(), Limits::max(), readInt64 (tree, name, defaultValue)));
}

/** A parameter value. A NaN or an infinity would reach the audio thread's
    arithmetic through the parameter, so it counts as missing. */
float readFiniteFloat (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return static_cast<float> (defaultValue);

    auto number = defaultValue;
    if (holdsWholeNumber (*value) || value->isDouble())
        number = static_cast<double> (*value);
    else if (value->isString())
        number = readDoubleFromText (value->toString());

    return static_cast<float> (std::isfinite (number) ? number : defaultValue);
}

/** Sets a switch to exactly 0 or 1 and tells the host when that changes its
    value. A host may leave a switch at any value between 0 and 1, and JUCE's
    assignment writes only when the on/off state differs, so such a value
    would outlive a restore that should have replaced it. */
void setSwitchExactly (juce::AudioParameterBool& parameter, bool on)
{
    const auto value = on ? 1.0f : 0.0f;
    if (!juce::exactlyEqual (static_cast<const juce::AudioProcessorParameter&> (parameter).getValue(), value))
        parameter.setValueNotifyingHost (value);
}

/** A property as juce::var reads a bool, text included ("true", "yes" or a
    non-zero int), without the undefined int reading of text. */
bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return defaultValue;
    if (holdsWholeNumber (*value) || value->isDouble())
        return static_cast<bool> (*value);
    if (value->isString())
    {
        const auto text = value->toString();
        return readsAsNonZeroInt (text) || text.trim().equalsIgnoreCase ("true") ||
               text.trim().equalsIgnoreCase ("yes");
    }
    return defaultValue;
}

/** A property as text. Invalid UTF-8 is replaced, so that the name is shown,
    saved and exported as text every reader accepts. A number is written out
    as juce::var writes it, but never a NaN or an infinity (JUCE's conversion
    casts them to an int, which is undefined): those, like a value that holds
    no text or number, count as missing. */
juce::String readText (const juce::ValueTree& tree, const juce::Identifier& name,
                       const juce::String& defaultValue)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return defaultValue;
    if (value->isString())
        return withInvalidUtf8Replaced (value->toString());
    if (holdsWholeNumber (*value) || (value->isDouble() && std::isfinite (static_cast<double> (*value))))
        return value->toString();
    return defaultValue;
}
} // namespace

//==============================================================================
void TamborixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("TamborixState");
    state.setProperty ("version", stateVersion, nullptr);
    state.setProperty ("midiMapId", midiMapId, nullptr);
    state.setProperty ("midiMapModified", midiMapModified, nullptr);
    state.setProperty ("globalSwing", static_cast<double> (globalSwingParam->get()), nullptr);
    state.setProperty ("globalRandom", static_cast<double> (globalRandomParam->get()), nullptr);
    state.setProperty ("patternChangeQuantisation", patternChangeQuantisation.load (relaxed), nullptr);
    state.setProperty ("swingEnabledMask", switchMask (swingEnabled), nullptr);
    state.setProperty ("randomEnabledMask", switchMask (randomEnabled), nullptr);
    state.setProperty ("normalVelocity", juce::roundToInt (normalVelocityParam->get()), nullptr);
    state.setProperty ("accentVelocity", juce::roundToInt (accentVelocityParam->get()), nullptr);
    state.setProperty ("gateMs", static_cast<double> (gateMsParam->get()), nullptr);
    state.setProperty ("selectedPattern", selectedPattern.load (relaxed), nullptr);
    state.setProperty ("playingPattern", playingPattern.load (relaxed), nullptr);

    for (int t = 0; t < numTracks; ++t)
    {
        const auto& track = tracks[(size_t)t];
        juce::ValueTree node ("Track");
        node.setProperty ("index", t, nullptr);
        node.setProperty ("name", trackNames[(size_t)t], nullptr);
        node.setProperty ("midiNote", track.midiNote.load (relaxed), nullptr);
        node.setProperty ("muted", track.muted.load (relaxed), nullptr);
        node.setProperty ("solo", track.soloed.load (relaxed), nullptr);
        state.appendChild (node, nullptr);
    }

    for (int p = 0; p < numPatterns; ++p)
    {
        const auto& pattern = patterns[(size_t)p];
        juce::ValueTree node ("Pattern");
        node.setProperty ("index", p, nullptr);
        node.setProperty ("division", pattern.division.load (relaxed), nullptr);

        for (int t = 0; t < numTracks; ++t)
        {
            juce::ValueTree trackNode ("PatternTrack");
            trackNode.setProperty ("index", t, nullptr);
            trackNode.setProperty (
                "steps", static_cast<juce::int64> (pattern.stepMask[(size_t)t].load (relaxed)), nullptr);
            trackNode.setProperty (
                "accents", static_cast<juce::int64> (pattern.accentMask[(size_t)t].load (relaxed)), nullptr);
            trackNode.setProperty ("length", pattern.length[(size_t)t].load (relaxed), nullptr);
            node.appendChild (trackNode, nullptr);
        }

        state.appendChild (node, nullptr);
    }

    juce::ValueTree bindings ("MidiBindings");
    for (const auto& slot : bindingSlots)
    {
        const auto word = slot.load (relaxed);
        if (word == 0)
            continue;

        const auto binding = unpackMidiBinding (word);
        juce::ValueTree node ("Binding");
        node.setProperty ("type", binding.type, nullptr);
        node.setProperty ("channel", binding.channel, nullptr);
        node.setProperty ("number", binding.number, nullptr);
        node.setProperty ("action", binding.action, nullptr);
        node.setProperty ("target", binding.target, nullptr);
        bindings.appendChild (node, nullptr);
    }
    state.appendChild (bindings, nullptr);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

//==============================================================================
void TamborixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || !isPluginStateStream (data, static_cast<size_t> (sizeInBytes)))
        return;

    const auto state = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    if (!state.isValid() || !state.hasType ("TamborixState"))
        return;

    restoreBindings (state);
    loadMidiMap (readText (state, "midiMapId", "chromatic"));
    restoreParameters (state);
    restoreTracks (state);
    restorePatterns (state);
    restoreSelection (state);
    midiMapModified = readBool (state, "midiMapModified", false);
}

void TamborixAudioProcessor::restoreBindings (const juce::ValueTree& state)
{
    for (auto& slot : bindingSlots)
        slot.store (0, relaxed);

    // The target first: once it is clear the audio thread captures nothing more.
    learnTarget.store (0, relaxed);
    learnSource.store (0, relaxed);

    for (const auto& node : state.getChildWithName ("MidiBindings"))
    {
        if (!node.hasType ("Binding"))
            continue;

        // Widened so that "action - 1" cannot overflow for the smallest int.
        const int64_t type = readInt (node, "type", -1);
        const int64_t action = readInt (node, "action", 0);
        const int64_t channel = readInt (node, "channel", 0);
        const int64_t number = readInt (node, "number", -1);
        const int64_t target = readInt (node, "target", -1);

        if (isBelow (type, 2) && isBelow (action - 1, 13) && isBelow (channel - 1, 16) &&
            isBelow (number, 128) && isBelow (target, 256))
        {
            addBinding ({static_cast<int32_t> (type), static_cast<int32_t> (channel),
                         static_cast<int32_t> (number), static_cast<int32_t> (action),
                         static_cast<int32_t> (target)});
        }
    }
}

void TamborixAudioProcessor::restoreParameters (const juce::ValueTree& state)
{
    *globalSwingParam = readFiniteFloat (state, "globalSwing", 50.0);
    *globalRandomParam = readFiniteFloat (state, "globalRandom", 0.0);
    *gateMsParam = readFiniteFloat (state, "gateMs", 25.0);
    *normalVelocityParam = readInt (state, "normalVelocity", 100);
    *accentVelocityParam = readInt (state, "accentVelocity", 127);

    const auto swingMask = readInt (state, "swingEnabledMask", 255);
    const auto randomMask = readInt (state, "randomEnabledMask", 255);
    patternChangeQuantisation.store (juce::jlimit (0, 2, readInt (state, "patternChangeQuantisation", 2)),
                                     relaxed);

    for (size_t t = 0; t < numTracks; ++t)
    {
        setSwitchExactly (*swingEnabled[t], ((swingMask >> t) & 1) != 0);
        setSwitchExactly (*randomEnabled[t], ((randomMask >> t) & 1) != 0);
    }
}

void TamborixAudioProcessor::restoreTracks (const juce::ValueTree& state)
{
    for (const auto& node : state)
    {
        if (!node.hasType ("Track"))
            continue;

        const auto index = readInt (node, "index", -1);
        if (!isBelow (index, numTracks))
            continue;

        auto& track = tracks[(size_t)index];
        auto& name = trackNames[(size_t)index];
        name = readText (node, "name", name);
        track.midiNote.store (
            juce::jlimit (0, 127, readInt (node, "midiNote", track.midiNote.load (relaxed))), relaxed);
        track.muted.exchange (readBool (node, "muted", false));
        track.soloed.exchange (readBool (node, "solo", false));
    }
}

void TamborixAudioProcessor::restorePatterns (const juce::ValueTree& state)
{
    initPatternBank (patterns);

    for (const auto& node : state)
    {
        if (!node.hasType ("Pattern"))
            continue;

        const auto index = readInt (node, "index", -1);
        if (!isBelow (index, numPatterns))
            continue;

        auto& pattern = patterns[(size_t)index];
        pattern.division.store (juce::jlimit (0, 4, readInt (node, "division", 2)), relaxed);

        for (const auto& trackNode : node)
        {
            if (!trackNode.hasType ("PatternTrack"))
                continue;

            const auto track = readInt (trackNode, "index", -1);
            if (!isBelow (track, numTracks))
                continue;

            const auto t = static_cast<size_t> (track);
            pattern.stepMask[t].store (static_cast<uint32_t> (readInt64 (trackNode, "steps", 0) & 0xFFFF),
                                       relaxed);
            pattern.accentMask[t].store (static_cast<uint32_t> (readInt64 (trackNode, "accents", 0) & 0xFFFF),
                                         relaxed);
            pattern.length[t].store (juce::jlimit (1, 16, readInt (trackNode, "length", 16)), relaxed);
        }
    }
}

void TamborixAudioProcessor::restoreSelection (const juce::ValueTree& state)
{
    const auto selected = juce::jlimit (0, 15, readInt (state, "selectedPattern", 0));
    const auto playing = juce::jlimit (0, 15, readInt (state, "playingPattern", selected));

    selectedPattern.store (selected, relaxed);
    playingPattern.store (playing, relaxed);
    pendingPattern.store (-1, relaxed);
}
