#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/BlockRenderer.h"

/** A note the step clock should start: where, and how loud. */
struct ExpectedNote
{
    int64_t onset;
    int velocity;
};

/** The blocks a rendering was cut into: fixed size from an origin. */
struct BlockGrid
{
    int64_t origin;
    int blockSize;

    int64_t nextBlockStart (int64_t sample) const
    {
        const auto offset = sample - origin;
        const auto blockIndex = offset >= 0 ? offset / blockSize : -((-offset + blockSize - 1) / blockSize);
        return origin + (blockIndex + 1) * blockSize;
    }
};

/** What one track sends for the given notes (in time order) before endSample:
    each note-on, and its note-off where the gate, counted down from the block
    after the note-on, runs out, or where the track's next note starts first. */
inline std::vector<RenderedEvent> expectedTrackEvents (const std::vector<ExpectedNote>& notes, int midiNote,
                                                       int gateSamples, const BlockGrid& grid,
                                                       int64_t endSample)
{
    std::vector<RenderedEvent> events;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (notes[i].onset >= endSample)
            break;

        events.push_back (RenderedEvent::noteOn (notes[i].onset, midiNote, notes[i].velocity));

        auto noteOff = grid.nextBlockStart (notes[i].onset) + gateSamples - 1;
        if (i + 1 < notes.size())
            noteOff = std::min (noteOff, notes[i + 1].onset);

        if (noteOff < endSample)
            events.push_back (RenderedEvent::noteOff (noteOff, midiNote));
    }
    return events;
}

/** Notes of one velocity at the given onsets. */
inline std::vector<ExpectedNote> notesAt (const std::vector<int64_t>& onsets, int velocity = 100)
{
    std::vector<ExpectedNote> notes;
    for (const auto onset : onsets)
        notes.push_back ({onset, velocity});
    return notes;
}

inline void appendEvents (std::vector<RenderedEvent>& to, const std::vector<RenderedEvent>& from)
{
    to.insert (to.end(), from.begin(), from.end());
}

/** Compares two renderings and, on a difference, names the first event that
    differs with its neighbours, which a long vector print would cut off. */
inline testing::AssertionResult sameEvents (const std::vector<RenderedEvent>& actual,
                                            const std::vector<RenderedEvent>& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();

    size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first])
        ++first;

    const auto excerpt = [first] (const std::vector<RenderedEvent>& events)
    {
        const auto from = first >= 2 ? first - 2 : 0;
        const std::vector<RenderedEvent> part (
            events.begin() + (std::ptrdiff_t)std::min (from, events.size()),
            events.begin() + (std::ptrdiff_t)std::min (first + 3, events.size()));
        return testing::PrintToString (part);
    };

    return testing::AssertionFailure() << actual.size() << " events against " << expected.size()
                                       << " expected; first difference at index " << first << ":\n  actual   "
                                       << excerpt (actual) << "\n  expected " << excerpt (expected);
}
