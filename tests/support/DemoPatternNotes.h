#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/support/BlockRenderer.h"
#include "tests/support/HostTransport.h"

/** What the host's play head says for the block starting at a sample. */
using BlockReport =
    std::function<juce::Optional<juce::AudioPlayHead::PositionInfo> (int64_t sample, size_t block)>;

/** The processor's note-ons from fromSample up to endSample (the last block cut
    short there), in blocks of the given sizes, in time order. */
inline std::vector<RenderedEvent> renderNoteOns (TamborixAudioProcessor& processor, double sampleRate,
                                                 const BlockReport& report, const BlockSizes& blocks,
                                                 int64_t fromSample, int64_t endSample)
{
    BlockRenderer renderer (processor, sampleRate);
    renderer.samplePosition = fromSample;
    std::vector<RenderedEvent> noteOns;
    for (size_t block = 0; renderer.samplePosition < endSample; ++block)
    {
        renderer.playHead.position = report (renderer.samplePosition, block);
        const auto size =
            static_cast<int> (std::min<int64_t> (blocks[block], endSample - renderer.samplePosition));
        const auto rendered = noteOnsOf (renderer.renderBlock (size));
        noteOns.insert (noteOns.end(), rendered.begin(), rendered.end());
    }
    return sortedEvents (noteOns);
}

/** A transport rendered through the processor as the host reports it: its
    note-ons, with samples counted from where it starts rolling. */
inline std::vector<RenderedEvent> renderNoteOns (TamborixAudioProcessor& processor,
                                                 const RollingTransport& transport, const HostReporting& host,
                                                 const BlockSizes& blocks, int64_t numSamples)
{
    return renderNoteOns (
        processor, transport.sampleRate,
        [&] (int64_t sample, size_t) { return host.reportAt (transport, sample); }, blocks, 0, numSamples);
}

/** The demo pattern's note-ons where the true position puts them, counted from
    where the transport starts rolling: every sixteenth at the first sample that
    reaches it, and at sample 0 the step under the starting position. */
inline std::vector<RenderedEvent> demoNoteOnsOf (const TamborixAudioProcessor& processor,
                                                 const RollingTransport& transport, int64_t numSamples)
{
    std::vector<RenderedEvent> expected;
    const auto addStep = [&] (int64_t sixteenth, int64_t sample)
    {
        const auto step = static_cast<int> (((sixteenth % 16) + 16) % 16);
        for (int track = 0; track < 8; ++track)
            if ((processor.getStepMask (0, track) >> step) & 1u)
                expected.push_back (RenderedEvent::noteOn (sample, processor.getTrackNote (track), 100));
    };

    const auto first = static_cast<int64_t> (std::floor (4.0 * transport.ppqAt (0.0)));
    addStep (first, 0);
    for (auto sixteenth = first + 1;; ++sixteenth)
    {
        const auto sample = transport.firstSampleAtOrAfter (static_cast<double> (sixteenth) / 4.0);
        if (sample >= numSamples)
            break;
        addStep (sixteenth, sample);
    }
    return sortedEvents (expected);
}

/** Same notes on the same channel in the same order, each within the tolerance
    the expected sample allows; there must be some to expect. */
template <typename Tolerance>
void expectSameNotesWithin (const std::vector<RenderedEvent>& noteOns,
                            const std::vector<RenderedEvent>& expected, Tolerance toleranceAt)
{
    ASSERT_FALSE (expected.empty());
    ASSERT_EQ (noteOns.size(), expected.size());
    for (size_t i = 0; i < noteOns.size(); ++i)
    {
        EXPECT_EQ (noteOns[i].note, expected[i].note) << "note-on " << i;
        EXPECT_EQ (noteOns[i].status, expected[i].status) << "note-on " << i;
        EXPECT_NEAR (static_cast<double> (noteOns[i].sample), static_cast<double> (expected[i].sample),
                     toleranceAt (expected[i].sample))
            << "note-on " << i << " of note " << expected[i].note;
    }
}
