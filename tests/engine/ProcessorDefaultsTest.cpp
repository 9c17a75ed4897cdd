/*
 * Pins down what a freshly constructed processor presents. This covers pattern and track state,
 * track names, mute and solo flags, the host-visible parameter list with its ranges, defaults and
 * kinds, the accepted output layouts, and fixed host answers such as name, MIDI flags and program
 * handling. expectedParameters builds the ordered table that the parameter test walks index by
 * index.
 */
#include <gtest/gtest.h>

#include "engine/TamborixAudioProcessor.h"

namespace
{
// One row of the expected host parameter list. defaultValue is in the parameter's own units, not
// normalised.
struct ParameterExpectation
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    const char* label;
};

// Lists the five global parameters first, then for each of tracks 1 to 8 a Swing and a Random
// enable switch in that order, 21 entries in all. The switches' id and name strings live in a
// static vector so their c_str pointers stay valid after return. Reserving exactly the 32 strings
// needed keeps push_back from reallocating and moving strings that earlier rows already point
// into.
std::vector<ParameterExpectation> expectedParameters()
{
    std::vector<ParameterExpectation> expected{
        {"globalSwing", "Global Swing", 50.0f, 75.0f, 50.0f, "%"},
        {"globalRandom", "Global Randomness", 0.0f, 100.0f, 0.0f, "%"},
        {"gateMs", "Gate Ms", 1.0f, 500.0f, 25.0f, "ms"},
        {"normalVelocity", "NORMAL", 0.0f, 127.0f, 100.0f, ""},
        {"accentVelocity", "ACCENT", 0.0f, 127.0f, 127.0f, ""},
    };

    static std::vector<std::string> texts;
    // Clearing on each call keeps the vector at no more than 32 strings, so the reserve below is
    // always enough.
    texts.clear();
    texts.reserve (32);
    for (int n = 1; n <= 8; ++n)
    {
        for (const auto* kind : {"Swing", "Random"})
        {
            texts.push_back ("track" + std::to_string (n) + kind + "Enabled");
            const auto* id = texts.back().c_str();
            texts.push_back ("Track " + std::to_string (n) + " " + kind + " Enabled");
            expected.push_back ({id, texts.back().c_str(), 0.0f, 1.0f, 1.0f, ""});
        }
    }
    return expected;
}
} // namespace

TEST (ProcessorDefaults, NewProcessorHoldsTheDemoPatternAndNothingElse)
{
    TamborixAudioProcessor processor;

    EXPECT_EQ (processor.getSelectedPattern(), 0);
    EXPECT_EQ (processor.getPlayingPattern(), 0);
    // -1 means no pattern change is waiting to happen.
    EXPECT_EQ (processor.getPendingPattern(), -1);
    EXPECT_EQ (processor.getSelectedTrack(), 0);
    EXPECT_EQ (processor.patternChangeQuantisation.load(), 2);
    EXPECT_FALSE (processor.enablePreviewDuringPlayback.load());
    // -1 means no step is shown, both for the display and for every track, before any playback.
    EXPECT_EQ (processor.displayStep.load(), -1);
    for (const auto& step : processor.currentStepPerTrack)
        EXPECT_EQ (step.load(), -1);

    // Only pattern 0 holds steps, and only on its first three tracks. The loop below checks that
    // every other pattern and track is empty.
    EXPECT_EQ (processor.getStepMask (0, 0), 0x1111u);
    EXPECT_EQ (processor.getStepMask (0, 1), 0x1010u);
    EXPECT_EQ (processor.getStepMask (0, 2), 0x5555u);

    for (int pattern = 0; pattern < 16; ++pattern)
    {
        EXPECT_EQ (processor.getPatternDivision (pattern), 2);
        for (int track = 0; track < 8; ++track)
        {
            // Skips the three masks already checked above. Accent masks, a length of 16 and a
            // division of 2 are still checked for all 16 patterns of 8 tracks.
            if (pattern != 0 || track > 2)
            {
                EXPECT_EQ (processor.getStepMask (pattern, track), 0u) << pattern << "/" << track;
            }
            EXPECT_EQ (processor.getAccentMask (pattern, track), 0u);
            EXPECT_EQ (processor.getTrackLength (pattern, track), 16);
        }
    }

    const juce::StringArray names{"Kick", "Snare", "CHH", "OHH", "LTom", "MTom", "Marac", "Clap"};
    for (int track = 0; track < 8; ++track)
    {
        EXPECT_EQ (processor.getTrackName (track), names[track]);
        EXPECT_FALSE (processor.isMuted (track));
        EXPECT_FALSE (processor.isSoloed (track));
    }
    // The free defaultTrackNames list must match what the processor reports.
    EXPECT_EQ (defaultTrackNames, names);
}

TEST (ProcessorDefaults, HostSeesTwentyOneParametersInOrder)
{
    TamborixAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedParameters();

    // Asserting here stops the test on a size mismatch, since the loop below indexes the
    // parameters by position in the expected table.
    ASSERT_EQ (parameters.size(), 21);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int)i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        // 100 is a length limit longer than any name in the table, so names are compared
        // untruncated.
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->getLabel(), expected[i].label);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected[i].minimum);
        EXPECT_FLOAT_EQ (range.end, expected[i].maximum);
        // getDefaultValue is normalised to 0..1, so it is converted back into the parameter's
        // range before comparing with the table.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected[i].defaultValue);
        EXPECT_EQ (parameter->getVersionHint(), 1);
    }

    const auto interval = [&] (int index) {
        return dynamic_cast<juce::RangedAudioParameter*> (parameters[index])->getNormalisableRange().interval;
    };
    // The swing and randomness controls step by 0.1; the gate steps by whole milliseconds.
    EXPECT_FLOAT_EQ (interval (0), 0.1f);
    EXPECT_FLOAT_EQ (interval (1), 0.1f);
    EXPECT_FLOAT_EQ (interval (2), 1.0f);
    // Index 3, normalVelocity, is an integer parameter. The last, index 20, is the track 8 Random
    // switch and must be a bool.
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameters[3]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[20]), nullptr);
}

TEST (ProcessorDefaults, AcceptsOnlyMonoOrStereoOutput)
{
    TamborixAudioProcessor processor;

    // Builds a layout with no input buses and just the one given output bus.
    const auto layoutWith = [] (const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        return layout;
    };

    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    // A disabled output is rejected, and so is any output wider than two channels.
    EXPECT_FALSE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::disabled())));

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (ProcessorDefaults, FixedAnswersToTheHost)
{
    TamborixAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tamborix");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // With a single program, selecting another program and renaming are ignored. Every index,
    // valid or not, reports an empty name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    for (auto index : {-1, 0, 1, 99})
        EXPECT_EQ (processor.getProgramName (index), juce::String());
}
