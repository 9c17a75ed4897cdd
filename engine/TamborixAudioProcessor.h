#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/HostPositionTracker.h"
#include "engine/MidiBinding.h"
#include "engine/io/MidiMap.h"

class QuitSignalHandler;

/** One track's runtime record. The note, mute and solo words are shared with the
    message thread; the rest belongs to the audio thread. */
struct TrackState
{
    std::atomic<int32_t> midiNote{36};
    std::atomic<bool> muted{false};
    std::atomic<bool> soloed{false};
    bool noteSounding = false;
    int32_t gateSamplesLeft = 0;
    // While the clock runs: the sample of the current block at which the gate runs
    // out, -1 when it does not run out in this block.
    int32_t gateEndSample = -1;
    int32_t soundingNote = -1;
    bool soundingIsPreview = false;
    int64_t lastStepIndex = -1;
    uint32_t rngState = 0;
};

/** One pattern of the bank. Every word is read by the audio thread while the
    message thread may write it, so each is an atomic read and written whole. */
struct Pattern
{
    std::array<std::atomic<uint32_t>, 8> stepMask{};
    std::array<std::atomic<uint32_t>, 8> accentMask{};
    std::array<std::atomic<int32_t>, 8> length{};
    std::atomic<int32_t> division{2};

    /** Back to an empty sixteen-step pattern in sixteenths, one word at a time. */
    void clear() noexcept
    {
        division.store (2, std::memory_order_relaxed);
        for (size_t t = 0; t < stepMask.size(); ++t)
        {
            stepMask[t].store (0, std::memory_order_relaxed);
            accentMask[t].store (0, std::memory_order_relaxed);
            length[t].store (16, std::memory_order_relaxed);
        }
    }
};

class TamborixAudioProcessor : public juce::AudioProcessor
{
public:
    // A MIDI map names and tunes every track, so the map's count is the home.
    static constexpr int numTracks = MidiMap::numTracks;
    static constexpr int numPatterns = 16;
    static constexpr int numSteps = 16;
    static constexpr int numBindingSlots = 128;

    TamborixAudioProcessor();
    ~TamborixAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Model operations. Indices are checked; values are clamped.
    void setSelectedTrack (int track);
    int getSelectedTrack() const;
    int getSelectedPattern() const;
    int getPlayingPattern() const;
    int getPendingPattern() const;
    void selectPattern (int pattern);

    void setGlobalSwing (float percent);
    float getGlobalSwing() const;
    void setGlobalRandomness (float percent);
    float getGlobalRandomness() const;
    void setGateMs (float milliseconds);
    float getGateMs() const;
    void setNormalVelocity (int velocity);
    int getNormalVelocity() const;
    void setAccentVelocity (int velocity);
    int getAccentVelocity() const;
    bool isTrackSwingEnabled (int track) const;
    bool isTrackRandomEnabled (int track) const;
    void toggleTrackSwingEnabled (int track);
    void toggleTrackRandomEnabled (int track);

    void setTrackName (int track, const juce::String& name);
    juce::String getTrackName (int track) const;
    void setTrackNote (int track, int note);
    int getTrackNote (int track) const;
    bool isMidiMapModified() const;

    void toggleMute (int track);
    void toggleSolo (int track);
    void muteExclusive (int track);
    void soloExclusive (int track);
    bool isMuted (int track) const;
    bool isSoloed (int track) const;
    bool requestPreview (int track);

    void setStep (int track, int step, bool on);
    bool getStep (int track, int step) const;
    void setAccent (int track, int step, bool on);
    bool getAccent (int track, int step) const;
    void copyAccentsToAllTracks (int track);
    void setPatternTrackMasks (int pattern, int track, uint32_t steps, uint32_t accents);
    uint32_t getStepMask (int pattern, int track) const;
    uint32_t getAccentMask (int pattern, int track) const;
    void setTrackLength (int pattern, int track, int length);
    int getTrackLength (int pattern, int track) const;
    void setPatternDivision (int pattern, int code);
    int getPatternDivision (int pattern) const;
    bool isPatternEmpty (int pattern) const;
    void clearPattern (int pattern);
    void copyPattern (int source, int destination);
    int duplicatePatternToNextEmpty (int source);

    //==============================================================================
    // MIDI note maps. A map id is a file name in the "MidiMaps" folder or one of
    // the aliases "chromatic" and "whitekeys"; a map that fails to load changes nothing.
    void loadMidiMap (const juce::String& mapId);
    MidiMap exportMidiMap() const;
    void setTrackNotes (const MidiMap& map);
    juce::String getMidiMapId() const;

    /** Whether the last processed block saw the host transport playing. */
    bool isHostPlaying() const;

    //==============================================================================
    // MIDI learn and bindings.
    bool handleLearnAndBindings (const juce::MidiMessage& message);
    void performMidiAction (int action, int target, int value);
    int findTrackForNote (int note) const;
    void armMidiLearn (int action, int target);
    bool commitMidiLearn();
    bool findBinding (int action, int target, MidiBinding& out) const;
    bool removeBindings (int action, int target);
    bool addBinding (const MidiBinding& binding);

    //==============================================================================
    // Step clock.
    void triggerStep (int track, int step, int samplePosition, juce::MidiBuffer& midi);
    void allNotesOff (juce::MidiBuffer& midi);

    /** Resets a bank to empty sixteen-step patterns in sixteenths. */
    static void initPatternBank (std::array<Pattern, 16>& bank);

    //==============================================================================
    // Read and written by the editor directly.
    std::atomic<int32_t> displayStep{-1};
    std::array<std::atomic<int32_t>, 8> currentStepPerTrack{};
    std::atomic<int32_t> patternChangeQuantisation{2};
    std::atomic<bool> enablePreviewDuringPlayback{false};

private:
    void createParameters();
    void restoreBindings (const juce::ValueTree& state);
    void restoreParameters (const juce::ValueTree& state);
    void restoreTracks (const juce::ValueTree& state);
    void restorePatterns (const juce::ValueTree& state);
    void restoreSelection (const juce::ValueTree& state);
    void writeDemoPattern();
    void routeIncomingMidi (juce::MidiBuffer& midi);
    bool consumeIncomingEvent (const juce::MidiMessageMetadata& event);
    uint64_t findBindingForSource (int32_t source) const;
    BlockPosition currentBlockPosition (int numSamples);
    void playPendingPreview (juce::MidiBuffer& midi);
    void countDownGates (int numSamples, juce::MidiBuffer& midi);
    void scheduleGateEnds (int numSamples);
    void endExpiredGates (int sample, juce::MidiBuffer& midi);
    void runClock (const BlockPosition& position, int numSamples, juce::MidiBuffer& midi);
    void handleStoppedTransport (juce::MidiBuffer& midi);
    bool mayTakePendingPattern (double previousPosition, double position) const;
    void silenceTrack (TrackState& track);
    bool anyBindingFor (int action, int target) const;
    bool storeBinding (uint64_t packedBinding);
    Pattern& playingPatternRef();
    Pattern* selectedPatternPtr();
    const Pattern* selectedPatternPtr() const;

    std::atomic<int32_t> pendingPreviewTrack{-1};
    std::array<std::atomic<uint64_t>, numBindingSlots> bindingSlots{};
    std::atomic<int32_t> learnTarget{0};
    std::atomic<int32_t> learnSource{0};
    bool ccLatch[16][128]{};
    std::array<TrackState, numTracks> tracks;
    int64_t lastSixteenth = -1;
    double expectedNextPpq = 0.0;
    // The furthest position the clock processed since it started or jumped, for
    // the pattern-change test.
    double furthestClockPpq = 0.0;
    bool wasPlaying = false;
    int32_t lastDivision = 2;

    juce::AudioParameterFloat* globalSwingParam = nullptr;
    juce::AudioParameterFloat* globalRandomParam = nullptr;
    juce::AudioParameterFloat* gateMsParam = nullptr;
    std::array<juce::AudioParameterBool*, numTracks> swingEnabled{};
    std::array<juce::AudioParameterBool*, numTracks> randomEnabled{};
    juce::AudioParameterInt* normalVelocityParam = nullptr;
    juce::AudioParameterInt* accentVelocityParam = nullptr;

    juce::String midiMapId{"whitekeys"};
    std::array<Pattern, numPatterns> patterns;
    std::atomic<int32_t> playingPattern{0};
    std::atomic<int32_t> selectedPattern{0};
    std::atomic<int32_t> pendingPattern{-1};
    std::atomic<int32_t> selectedTrack{0};
    std::array<juce::String, numTracks> trackNames;
    bool midiMapModified = false;

    // Published by the audio thread each block for selectPattern and requestPreview.
    std::atomic<bool> hostPlaying{false};
    HostPositionTracker positionTracker;
    // Reused every block so routing never allocates on the audio thread.
    juce::MidiBuffer passedThroughMidi;

    // Only in the standalone app, which the system may ask to quit.
    std::unique_ptr<QuitSignalHandler> quitSignals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamborixAudioProcessor)
};

/** The eight default track names, track 0 first. */
extern const juce::StringArray defaultTrackNames;
