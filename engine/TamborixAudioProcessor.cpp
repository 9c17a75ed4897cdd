/*
 * Builds and prepares the processor. The constructor clears the pattern bank, names the tracks,
 * registers host parameters, reads the MIDI map and the preview setting from the settings file,
 * seeds each track's generator and writes a demo pattern. In the standalone app it also sends quit
 * signals to the application. prepareToPlay resets clock and gate state before playback. The
 * remaining overrides report MIDI in and out, one unnamed program, and a mono or stereo output.
 */
#include "engine/TamborixAudioProcessor.h"

#include "engine/io/ApplicationSettings.h"
#include "engine/io/QuitSignalHandler.h"

// The constructor copies these into trackNames by index, so the array needs an entry for every
// track.
const juce::StringArray defaultTrackNames{"Kick", "Snare", "CHH", "OHH", "LTom", "MTom", "Marac", "Clap"};

namespace
{
// Track t starts from (t + 1) times this odd number. Multiplying by an odd number is one-to-one
// modulo 2^32, so each track gets a distinct, nonzero xorshift state, and a zero state would stay
// zero forever.
constexpr uint32_t rngSeedStep = 0x9E3779B9u;
} // namespace

TamborixAudioProcessor::TamborixAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // -1 tells the editor that no track has a current step yet.
    for (auto& step : currentStepPerTrack)
        step.store (-1, std::memory_order_relaxed);

    initPatternBank (patterns);

    for (int t = 0; t < numTracks; ++t)
        trackNames[(size_t)t] = defaultTrackNames[t];

    createParameters();

    // The handle stays open until the constructor returns; nothing is written through it.
    const auto settings = openSettingsFile();
    // A missing or unreadable settings file reads as empty, and the getters then supply their own
    // defaults.
    loadMidiMap (getDefaultMidiMap (*settings));
    // exchange is used only as a store, and the old value is discarded.
    enablePreviewDuringPlayback.exchange (getEnablePreviewDuringPlayback (*settings));

    for (size_t t = 0; t < tracks.size(); ++t)
        tracks[t].rngState = static_cast<uint32_t> (t + 1) * rngSeedStep;

    // Runs after the bank is cleared, so the demo steps sit on empty patterns: track 0 on every
    // quarter, track 1 on steps 4 and 12, track 2 on every second step.
    writeDemoPattern();

    // The standalone app saves the state when its window closes, and also
    // when asked to quit through the application, which is where the system's
    // request to quit now goes too.
    if (wrapperType == wrapperType_Standalone)
        quitSignals = std::make_unique<QuitSignalHandler> (
            []
            {
                // If no application instance exists, the request is dropped.
                if (auto* application = juce::JUCEApplicationBase::getInstance())
                    application->systemRequestedQuit();
            });
}

TamborixAudioProcessor::~TamborixAudioProcessor() = default;

void TamborixAudioProcessor::createParameters()
{
    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;
    using juce::AudioParameterInt;
    using juce::ParameterID;

    auto percent = juce::AudioParameterFloatAttributes().withLabel ("%");

    // The 50 to 75 range matches the clamp in computeSwungStepIndex, so every value the host can
    // set takes effect.
    globalSwingParam =
        new AudioParameterFloat (ParameterID{"globalSwing", 1}, "Global Swing",
                                 juce::NormalisableRange<float> (50.0f, 75.0f, 0.1f), 50.0f, percent);
    addParameter (globalSwingParam);

    globalRandomParam =
        new AudioParameterFloat (ParameterID{"globalRandom", 1}, "Global Randomness",
                                 juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 0.0f, percent);
    addParameter (globalRandomParam);

    gateMsParam = new AudioParameterFloat (ParameterID{"gateMs", 1}, "Gate Ms",
                                           juce::NormalisableRange<float> (1.0f, 500.0f, 1.0f), 25.0f,
                                           juce::AudioParameterFloatAttributes().withLabel ("ms"));
    addParameter (gateMsParam);

    normalVelocityParam = new AudioParameterInt (ParameterID{"normalVelocity", 1}, "NORMAL", 0, 127, 100);
    addParameter (normalVelocityParam);

    accentVelocityParam = new AudioParameterInt (ParameterID{"accentVelocity", 1}, "ACCENT", 0, 127, 127);
    addParameter (accentVelocityParam);

    // Parameter ids and names count tracks from 1, while the arrays are indexed from 0, hence n -
    // 1.
    for (int n = 1; n <= numTracks; ++n)
    {
        const auto prefix = "track" + juce::String (n);
        const auto namePrefix = "Track " + juce::String (n);

        swingEnabled[(size_t)n - 1] = new AudioParameterBool (ParameterID{prefix + "SwingEnabled", 1},
                                                              namePrefix + " Swing Enabled", true);
        addParameter (swingEnabled[(size_t)n - 1]);

        randomEnabled[(size_t)n - 1] = new AudioParameterBool (ParameterID{prefix + "RandomEnabled", 1},
                                                               namePrefix + " Random Enabled", true);
        addParameter (randomEnabled[(size_t)n - 1]);
    }
}

void TamborixAudioProcessor::writeDemoPattern()
{
    for (auto step : {0, 4, 8, 12})
        setStep (0, step, true);

    for (auto step : {4, 12})
        setStep (1, step, true);

    for (auto step : {0, 2, 4, 6, 8, 10, 12, 14})
        setStep (2, step, true);
}

void TamborixAudioProcessor::initPatternBank (std::array<Pattern, 16>& bank)
{
    for (auto& pattern : bank)
        pattern.clear();
}

//==============================================================================
const juce::String TamborixAudioProcessor::getName() const
{
    return "Tamborix";
}

void TamborixAudioProcessor::prepareToPlay (double, int)
{
    // Forgets where the clock was, so the first block after this starts with no previous step or
    // expected position.
    lastSixteenth = -1;
    expectedNextPpq = 0.0;
    wasPlaying = false;
    positionTracker.reset();

    for (auto& track : tracks)
    {
        // Sounding notes are only marked as finished here, and no note-off is sent, because this
        // method has no MIDI buffer to write to.
        track.noteSounding = false;
        track.gateSamplesLeft = 0;
    }

    // Routing fills this buffer every block; give it room up front so the audio
    // thread never has to grow it for an ordinary amount of incoming MIDI.
    passedThroughMidi.ensureSize (4096);
}

void TamborixAudioProcessor::releaseResources() {}

double TamborixAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool TamborixAudioProcessor::acceptsMidi() const
{
    return true;
}
bool TamborixAudioProcessor::producesMidi() const
{
    return true;
}
bool TamborixAudioProcessor::isMidiEffect() const
{
    return false;
}

bool TamborixAudioProcessor::hasEditor() const
{
    return true;
}
int TamborixAudioProcessor::getNumPrograms()
{
    return 1;
}
int TamborixAudioProcessor::getCurrentProgram()
{
    return 0;
}
void TamborixAudioProcessor::setCurrentProgram (int) {}
const juce::String TamborixAudioProcessor::getProgramName (int)
{
    return {};
}
void TamborixAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TamborixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    // Only a mono or stereo main output is accepted; every other layout is refused.
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plugin wrapper calls this to create each instance, and every call returns a new
    // processor.
    return new TamborixAudioProcessor();
}
