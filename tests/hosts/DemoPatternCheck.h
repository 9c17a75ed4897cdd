#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** One recorded MIDI message at a time on the host's timeline. */
struct TimedMidi
{
    int64_t time;
    int status;
    int data1;
    int data2;
};

/** A note-on of the channel (1 to 16); one of velocity 0 is a note-off. */
bool isNoteOn (const TimedMidi& event, int channel);
bool isNoteOff (const TimedMidi& event, int channel);

/** Checks a host recording of the demo pattern (the pattern a new instance
    plays): every sixteenth carries exactly as many note-ons on channel 10 as
    the pattern has tracks sounding there, on the grid, and every note-on ends
    after the gate; in silent spans nothing starts. The notes themselves are not fixed, so the check keeps
    holding whatever notes the tracks are mapped to. */
class DemoPatternCheck
{
public:
    /** The channel every track of a new instance plays on. */
    static constexpr int drumChannel = 10;

    struct Timing
    {
        double unitsPerSixteenth; // time units of the recording per sixteenth note
        double gridTolerance;     // how far a note-on may lie from its grid point
        double minimumGate;       // shortest allowed note-on to note-off distance
        double maximumGate;       // longest allowed distance
        int64_t endOfRecording;   // sixteenths whose gate ends after this are not judged
    };

    /** Sixteenths first to end (end excluded) in which an empty pattern plays
        instead of the demo pattern, which then takes over again. */
    struct SilentSpan
    {
        int64_t firstSixteenth;
        int64_t endSixteenth;
    };

    explicit DemoPatternCheck (Timing timingToUse, std::vector<SilentSpan> silentSpansToUse = {});

    /** Returns the faults found, empty when the recording is right. */
    std::vector<std::string> check (const std::vector<TimedMidi>& events) const;

    /** Note-ons the demo pattern plays at a step (0 to 15) over all tracks. */
    static int noteOnsAtStep (int step);

    /** Note-ons expected in a sixteenth counted from the start of the run. */
    int expectedNoteOns (int64_t sixteenth) const;

private:
    Timing timing;
    std::vector<SilentSpan> silentSpans;
};
