#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>

#include "tests/support/BlockRenderer.h"

namespace
{
/** A queued pattern must take over at the quantisation point it was queued for,
    also where the positions of neighbouring samples are rounded so that one
    sample's position minus a sample length does not equal the sample before. */
struct BoundaryCase
{
    const char* name;
    int quantisation; // 1 "Next Beat", 2 "Next Pattern"
    double sampleRate;
    double bpm;
    int blockSize;
    int boundaryQuarter; // the quarter note at which the queued pattern must take over
};

// Each case has a boundary that falls between two samples whose rounded positions
// hide the crossing from a test against "position minus one sample".
const BoundaryCase boundaryCases[] = {
    {"NextPatternAt48kIn2048Blocks", 2, 48000.0, 120.0, 2048, 12},
    {"NextBeatAt48kIn1024Blocks", 1, 48000.0, 120.0, 1024, 6},
    {"NextBeatAt48kIn512Blocks", 1, 48000.0, 120.0, 512, 7},
    {"NextBeatAt44k1And90BpmIn1024Blocks", 1, 44100.0, 90.0, 1024, 13},
};

void PrintTo (const BoundaryCase& boundaryCase, std::ostream* out)
{
    *out << boundaryCase.name;
}

class PatternChangeBoundary : public ::testing::TestWithParam<BoundaryCase>
{
};

/** Rolls from position 0 with the host reporting each block's position as its
    sample position times the quarter notes per sample, the way the position
    tracker itself counts between host reports. */
void rollBlock (BlockRenderer& renderer, int blockSize, double bpm, std::vector<RenderedEvent>& noteOns)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeInSamples (renderer.samplePosition);
    info.setPpqPosition (static_cast<double> (renderer.samplePosition) *
                         (bpm / (60.0 * renderer.sampleRate)));
    renderer.playHead.position = info;

    for (const auto& event : renderer.renderBlock (blockSize))
        if (event.isNoteOn())
            noteOns.push_back (event);
}

TEST_P (PatternChangeBoundary, QueuedEmptyPatternSilencesTheDemoExactlyAtTheBoundary)
{
    const auto& c = GetParam();
    TamborixAudioProcessor processor; // the demo pattern in pattern 0, pattern 1 empty
    processor.patternChangeQuantisation.store (c.quantisation);
    BlockRenderer renderer (processor, c.sampleRate, c.blockSize);

    const auto samplesPerQuarter = 60.0 * c.sampleRate / c.bpm;
    const auto boundarySample = static_cast<int64_t> (std::llround (c.boundaryQuarter * samplesPerQuarter));
    const auto queueAfter = static_cast<int64_t> ((c.boundaryQuarter - 1) * samplesPerQuarter);

    std::vector<RenderedEvent> noteOns;
    bool queued = false;
    while (renderer.samplePosition < boundarySample + 4 * static_cast<int64_t> (samplesPerQuarter))
    {
        // Queued within the last beat before the boundary, after every earlier switching point.
        if (!queued && renderer.samplePosition > queueAfter)
        {
            processor.selectPattern (1);
            ASSERT_EQ (processor.getPlayingPattern(), 0);
            queued = true;
        }
        rollBlock (renderer, c.blockSize, c.bpm, noteOns);
    }

    EXPECT_EQ (processor.getPlayingPattern(), 1);

    // The demo pattern plays on every beat, the boundary's included, so a late
    // switch lets that note through; its eighths run up to half a beat before the
    // boundary. Positions are rounded, so a step may start a sample late.
    const auto late = std::find_if (noteOns.begin(), noteOns.end(),
                                    [boundarySample] (const RenderedEvent& event)
                                    { return event.sample >= boundarySample - 1; });
    ASSERT_NE (late, noteOns.begin());
    const auto lastEighth = boundarySample - static_cast<int64_t> (std::llround (samplesPerQuarter / 2.0));
    EXPECT_NEAR (static_cast<double> (std::prev (late)->sample), static_cast<double> (lastEighth), 1.0);
    if (late != noteOns.end())
        ADD_FAILURE() << "a note-on at sample " << late->sample << ", after the switch at sample "
                      << boundarySample;
}

INSTANTIATE_TEST_SUITE_P (RoundedPositions, PatternChangeBoundary, ::testing::ValuesIn (boundaryCases),
                          [] (const auto& info) { return std::string (info.param.name); });
/** A host that steps back by a few samples (too few to count as a jump) over a
    quantisation point has not reached a new one: a pattern queued after the
    point waits for the next, in both modes. */
struct BackwardStepCase
{
    const char* name;
    int quantisation;
    int64_t queuedAfter;    // the last sample played before the pattern is queued
    int64_t steppedBackTo;  // where the next block starts
    int64_t expectedSwitch; // the sample at which the queued pattern takes over
};

// 120 bpm at 48 kHz: a beat is 24000 samples, a sixteenth 6000, and sixteen
// sixteenths end at sample 96000.
const BackwardStepCase backwardStepCases[] = {
    {"NextBeatBackOverTheBeat", 1, 96000, 95998, 120000},
    {"NextPatternBackOverThePatternStart", 2, 96000, 95998, 192000},
    {"NextPatternBackIntoThePatternsFirstStep", 2, 102000, 101998, 192000},
};

void PrintTo (const BackwardStepCase& backwardStepCase, std::ostream* out)
{
    *out << backwardStepCase.name;
}

class PatternChangeAfterBackwardStep : public ::testing::TestWithParam<BackwardStepCase>
{
};

TEST_P (PatternChangeAfterBackwardStep, QueuedPatternWaitsForTheNextPointAhead)
{
    const auto& c = GetParam();
    constexpr int blockSize = 256;
    TamborixAudioProcessor processor;
    processor.patternChangeQuantisation.store (c.quantisation);
    BlockRenderer renderer (processor, 48000.0, blockSize);

    renderer.playUntil (c.queuedAfter + 1, blockSize);
    processor.selectPattern (1);
    ASSERT_EQ (processor.getPendingPattern(), 1);

    renderer.samplePosition = c.steppedBackTo;
    while (renderer.samplePosition <= c.expectedSwitch)
    {
        const auto blockStart = renderer.samplePosition;
        renderer.playBlock (blockSize);
        const auto switchIsInThisBlock = c.expectedSwitch < blockStart + blockSize;
        ASSERT_EQ (processor.getPlayingPattern(), switchIsInThisBlock ? 1 : 0)
            << "after the block from sample " << blockStart;
    }
}

INSTANTIATE_TEST_SUITE_P (SmallBackwardSteps, PatternChangeAfterBackwardStep,
                          ::testing::ValuesIn (backwardStepCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
