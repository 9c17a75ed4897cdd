/*
 * Renders the same busy pattern through a fresh TamborixAudioProcessor at several block sizes and
 * checks that the MIDI output does not depend on how the host slices time. Each transport sets the
 * sample rate, tempo, division and starting sample, one of which is a negative pre-roll. Rendering
 * with one-sample blocks is the reference. Every other block size must start the same notes the
 * same number of times, each within one sample and with the same velocity. Every note-on must also
 * be closed by a note-off before that note starts again.
 */
#include <gtest/gtest.h>

#include <map>

#include "tests/support/BlockRenderer.h"

namespace
{
struct Transport
{
    const char* name;
    double sampleRate;
    double bpm;
    int division;
    int64_t start;
};

/** A busy pattern: the demo tracks plus odd lengths, accents, swing on some
    tracks and randomness on others. */
void loadBusyPattern (TamborixAudioProcessor& processor, int division)
{
    // Track t plays note 36 + t, so each note in the output identifies its track.
    for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
        processor.setTrackNote (track, 36 + track);

    processor.setPatternTrackMasks (0, 3, 0x0013, 0x0001);
    // Tracks 3 and 4 get lengths 5 and 7, so their loops run out of step with the others.
    processor.setTrackLength (0, 3, 5);
    processor.setPatternTrackMasks (0, 4, 0x0055, 0x0014);
    processor.setTrackLength (0, 4, 7);
    processor.setPatternTrackMasks (0, 5, 0xFFFF, 0x1111);
    processor.setPatternTrackMasks (0, 6, 0x9249, 0x0009);
    processor.setPatternTrackMasks (0, 7, 0xAAAA, 0);
    processor.setPatternDivision (0, division);

    processor.setGlobalSwing (62.5f);
    processor.setGlobalRandomness (50.0f);
    for (int track = 0; track < TamborixAudioProcessor::numTracks; ++track)
    {
        // Parameter names are one-based. Swing goes on track2, track4 and so on (odd indices), and
        // randomness on indices 6 and up.
        setParameterValue (processor, "track" + juce::String (track + 1) + "SwingEnabled", track % 2 == 1);
        setParameterValue (processor, "track" + juce::String (track + 1) + "RandomEnabled", track >= 6);
    }
}

std::vector<RenderedEvent> render (const Transport& transport, int blockSize, int64_t length)
{
    TamborixAudioProcessor processor;
    loadBusyPattern (processor, transport.division);

    BlockRenderer renderer (processor, transport.sampleRate);
    renderer.samplePosition = transport.start;
    return renderer.playUntil (transport.start + length, blockSize, transport.bpm);
}

std::map<int, std::vector<RenderedEvent>> noteOnsByNote (const std::vector<RenderedEvent>& events)
{
    std::map<int, std::vector<RenderedEvent>> byNote;
    for (const auto& event : noteOnsOf (events))
        byNote[event.note].push_back (event);
    return byNote;
}

/** Every note-on of a note is ended by one note-off before the note starts again. */
void expectNotesPairUp (const std::vector<RenderedEvent>& events)
{
    // A note absent from the map reads as not sounding, so a first note-off for it is reported as
    // stray.
    std::map<int, bool> sounding;
    for (const auto& event : events)
    {
        if (event.isNoteOn())
        {
            EXPECT_FALSE (sounding[event.note])
                << "note " << event.note << " starts again at " << event.sample << " without a note-off";
            sounding[event.note] = true;
        }
        else if (event.isNoteOff())
        {
            EXPECT_TRUE (sounding[event.note])
                << "stray note-off of " << event.note << " at " << event.sample;
            sounding[event.note] = false;
        }
    }
}
} // namespace

TEST (BlockSizeRobustness, EveryNoteStartsOnceAtTheSameSampleWhateverTheBlockSize)
{
    const Transport transports[] = {
        {"sixteenths at 120 bpm, 48 kHz", 48000.0, 120.0, 2, 0},
        {"sixteenth triplets at 137 bpm, 44.1 kHz", 44100.0, 137.0, 3, 0},
        {"eighth triplets from a pre-roll at 93 bpm, 96 kHz", 96000.0, 93.0, 1, -30011},
        {"thirty-seconds at 174 bpm, 48 kHz", 48000.0, 174.0, 4, 12345},
    };

    for (const auto& transport : transports)
    {
        SCOPED_TRACE (transport.name);
        // Eight beats at the given tempo. At 120 bpm and 48 kHz that is 8 * 0.5 s * 48000 = 192000
        // samples.
        const auto twoBars = static_cast<int64_t> (8.0 * 60.0 / transport.bpm * transport.sampleRate);

        // Single-sample blocks start every sample from the host's own position.
        const auto reference = render (transport, 1, twoBars);
        const auto referenceOns = noteOnsByNote (reference);
        // The reference must hold eight distinct started notes.
        ASSERT_EQ (referenceOns.size(), 8u) << "every track should play";
        expectNotesPairUp (reference);

        for (const auto blockSize : {7, 64, 256, 1000})
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
            const auto rendering = render (transport, blockSize, twoBars);
            expectNotesPairUp (rendering);

            const auto ons = noteOnsByNote (rendering);
            ASSERT_EQ (ons.size(), referenceOns.size());
            for (const auto& [note, expected] : referenceOns)
            {
                const auto& actual = ons.at (note);
                ASSERT_EQ (actual.size(), expected.size()) << "note " << note;
                for (size_t i = 0; i < actual.size(); ++i)
                {
                    // Starts may differ by one sample, but velocities must match exactly, even on
                    // the tracks with randomness.
                    EXPECT_NEAR (static_cast<double> (actual[i].sample),
                                 static_cast<double> (expected[i].sample), 1.0)
                        << "note " << note << ", start " << i;
                    EXPECT_EQ (actual[i].velocity, expected[i].velocity)
                        << "note " << note << ", start " << i;
                }
            }
        }
    }
}
