/*
 * Judges a recording of the demo pattern in two passes: note-ons are bucketed by their nearest
 * sixteenth and paired with note-offs to check the gate, then every judged sixteenth's count is
 * compared with what the step masks and silent spans predict. Faults are collected as text rather
 * than stopping at the first.
 */
#include "tests/hosts/DemoPatternCheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace
{
// Step masks of the demo pattern's tracks (bit s is step s); tracks 3 to 7 are empty.
constexpr uint32_t demoStepMasks[] = {0x1111u, 0x1010u, 0x5555u};

std::string describe (const TimedMidi& event)
{
    return "note " + std::to_string (event.data1) + " at " + std::to_string (event.time);
}
} // namespace

bool isNoteOn (const TimedMidi& event, int channel)
{
    // A channel of 1 to 16 becomes the status's low nibble, so channel 10 matches status 0x99.
    return event.status == (0x90 | (channel - 1)) && event.data2 > 0;
}

bool isNoteOff (const TimedMidi& event, int channel)
{
    return event.status == (0x80 | (channel - 1)) ||
           (event.status == (0x90 | (channel - 1)) && event.data2 == 0);
}

DemoPatternCheck::DemoPatternCheck (Timing timingToUse, std::vector<SilentSpan> silentSpansToUse)
    : timing (timingToUse), silentSpans (std::move (silentSpansToUse))
{
}

int DemoPatternCheck::noteOnsAtStep (int step)
{
    // Counts the tracks whose mask has the step's bit set: step 4 is set in all three masks and
    // gives 3, while step 1 is set in none and gives 0.
    return static_cast<int> (std::count_if (std::begin (demoStepMasks), std::end (demoStepMasks),
                                            [step] (uint32_t mask) { return ((mask >> step) & 1u) != 0; }));
}

int DemoPatternCheck::expectedNoteOns (int64_t sixteenth) const
{
    const auto silent =
        std::any_of (silentSpans.begin(), silentSpans.end(),
                     [sixteenth] (const SilentSpan& span)
                     { return sixteenth >= span.firstSixteenth && sixteenth < span.endSixteenth; });
    // Every track is 16 steps long and counts from the start of the run, so
    // after a silent span the pattern picks up at the step of the sixteenth.
    return silent ? 0 : noteOnsAtStep (static_cast<int> (sixteenth % 16));
}

std::vector<std::string> DemoPatternCheck::check (const std::vector<TimedMidi>& events) const
{
    std::vector<std::string> faults;
    std::map<int64_t, int> noteOnsPerSixteenth;
    std::vector<TimedMidi> noteOffs;

    // Note-offs are gathered first, so a note-on can pair with a later note-off wherever it falls
    // in the event list.
    for (const auto& event : events)
        if (isNoteOff (event, drumChannel))
            noteOffs.push_back (event);

    for (const auto& event : events)
    {
        if (!isNoteOn (event, drumChannel))
            continue;

        // Rounds to the nearest sixteenth. With 6000 units per sixteenth, a note-on at 20011
        // rounds to sixteenth 3; it lies 2011 units off that grid point and is reported if that
        // exceeds the tolerance.
        const auto sixteenth = static_cast<int64_t> (std::llround (event.time / timing.unitsPerSixteenth));
        if (std::abs (event.time - sixteenth * timing.unitsPerSixteenth) > timing.gridTolerance)
            faults.push_back ("off the sixteenth grid: " + describe (event));
        ++noteOnsPerSixteenth[sixteenth];

        // Each note-on takes the first unused note-off of its note after it.
        const auto off =
            std::find_if (noteOffs.begin(), noteOffs.end(),
                          [&event] (const TimedMidi& candidate)
                          { return candidate.data1 == event.data1 && candidate.time > event.time; });
        if (off == noteOffs.end())
        {
            // A note-on with no note-off is a fault only if its longest gate would have ended
            // inside the recording.
            if (event.time + timing.maximumGate <= timing.endOfRecording)
                faults.push_back ("never ended: " + describe (event));
            continue;
        }

        const auto gate = static_cast<double> (off->time - event.time);
        if (gate < timing.minimumGate || gate > timing.maximumGate)
            faults.push_back ("gate of " + std::to_string (gate) + " after " + describe (event));
        // Erasing the used note-off keeps a repeated note from pairing two note-ons with one
        // note-off.
        noteOffs.erase (off);
    }

    // Only sixteenths whose notes could have ended before the recording stopped are counted. For
    // example, an end of 315000, a maximum gate of 9392 and 6000 units per sixteenth give (315000
    // − 9392) / 6000 = 50.9, so sixteenths 0 to 50.
    const auto lastJudged = static_cast<int64_t> (std::floor (
        (static_cast<double> (timing.endOfRecording) - timing.maximumGate) / timing.unitsPerSixteenth));
    if (lastJudged < 16)
        faults.push_back ("recording too short to hear a whole bar");

    for (int64_t sixteenth = 0; sixteenth <= lastJudged; ++sixteenth)
    {
        const auto expected = expectedNoteOns (sixteenth);
        const auto found = noteOnsPerSixteenth.contains (sixteenth) ? noteOnsPerSixteenth.at (sixteenth) : 0;
        if (found != expected)
            faults.push_back ("sixteenth " + std::to_string (sixteenth) + ": " + std::to_string (found) +
                              " note-ons, expected " + std::to_string (expected));
    }

    // Note-ons past the end of the recording are reported even in sixteenths too late to be
    // counted above.
    const auto lastHeard = static_cast<int64_t> (
        std::floor (static_cast<double> (timing.endOfRecording) / timing.unitsPerSixteenth));
    for (const auto& [sixteenth, count] : noteOnsPerSixteenth)
        if (sixteenth < 0 || sixteenth > lastHeard)
            faults.push_back ("note-ons outside the run at sixteenth " + std::to_string (sixteenth));

    return faults;
}
