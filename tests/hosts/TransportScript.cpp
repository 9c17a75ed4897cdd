#include "tests/hosts/TransportScript.h"

#include <algorithm>
#include <cmath>

std::optional<RunAnchor> runAnchorNamed (const std::string& name)
{
    if (name == "song")
        return RunAnchor::songQuarters;
    if (name == "bar")
        return RunAnchor::meterFromBarOne;
    return std::nullopt;
}

std::vector<int64_t> stepSamplesOfRun (const TransportLeg& leg, RunAnchor anchor, int64_t start, int64_t end)
{
    const auto& map = leg.map;
    const auto at = static_cast<double> (start);
    const auto runQuarter =
        anchor == RunAnchor::songQuarters ? map.quarterAt (at) : map.quartersInMeterAt (at);
    // The run counts its quarters from its own start on through every change
    // the map has, so its steps lie where the song's count is this far from the run's.
    const auto songMinusRun = map.quarterAt (at) - runQuarter;

    std::vector<int64_t> samples;
    for (int64_t step = 0; samples.empty() || samples.back() < end; ++step)
        samples.push_back (std::llround (map.sampleAt (static_cast<double> (step) / 4.0 + songMinusRun)));
    return samples;
}

int64_t toleranceOf (const TransportScript& script)
{
    constexpr int64_t rounding = 6;
    double longestTick = 0.0;
    for (const auto& leg : script)
        longestTick = std::max (longestTick, leg.map.longestTickSamples());
    return rounding + static_cast<int64_t> (std::floor (longestTick));
}

std::optional<size_t> legWriting (const TransportScript& script, size_t from, int64_t frame,
                                  const BarBeatTick& position)
{
    for (auto leg = from; leg < script.size(); ++leg)
        if (script[leg].map.barBeatTickAt (static_cast<double> (frame)) == position)
            return leg;
    return std::nullopt;
}

TransportLog transportLogOf (const TransportScript& script, const std::vector<RecordedCycle>& cycles,
                             const std::vector<TimedMidi>& events, std::vector<std::string>& faults)
{
    TransportLog log;
    size_t leg = 0;
    for (size_t i = 0; i < cycles.size(); ++i)
    {
        auto cycle = cycles[i].cycle;
        if (cycle.rolling)
        {
            const auto& position = cycles[i].position;
            const auto writer = position ? legWriting (script, leg, cycle.start, *position) : std::nullopt;
            if (writer)
                leg = *writer;
            else
                faults.push_back ("the cycle at frame " + std::to_string (cycle.start) +
                                  " carried a position no leg of the take writes there");
        }
        cycle.leg = leg;
        log.emplace_back (cycle);

        const auto end = i + 1 < cycles.size() ? cycles[i + 1].firstEvent : events.size();
        for (auto event = cycles[i].firstEvent; event < end; ++event)
            log.emplace_back (events[event]);
    }
    return log;
}

namespace
{
constexpr Meter fourFour{4, 4};
constexpr Meter threeFour{3, 4};
constexpr Meter sixEight{6, 8};

/** A ramp from fromBpm to toBpm over the quarters from fromQuarter to
    toQuarter as a host without ramps draws it: a step every stepQuarters from
    fromQuarter on, each to the tempo the ramp reaches at the step's end. The
    steps land inside the host's cycles wherever the samples put them. */
std::vector<TempoSection> staircase (double fromBpm, double toBpm, double fromQuarter, double toQuarter,
                                     double stepQuarters)
{
    std::vector<TempoSection> sections{{0.0, fromBpm, fourFour}};
    const auto numSteps = static_cast<int> (std::lround ((toQuarter - fromQuarter) / stepQuarters));
    for (int step = 0; step < numSteps; ++step)
        sections.push_back ({fromQuarter + step * stepQuarters,
                             fromBpm + (toBpm - fromBpm) * (step + 1) / numSteps, fourFour});
    return sections;
}

/** Builds the legs of a take in quarters and seconds of one sample rate. */
class Take
{
public:
    explicit Take (double sampleRateToUse) : rate (sampleRateToUse) {}

    Take& start (const TempoMap& map, double atQuarter, double untilQuarter)
    {
        return rollBetween (TransportLeg::Entry::start, map, atQuarter, untilQuarter);
    }

    Take& locate (const TempoMap& map, double toQuarter, double untilQuarter)
    {
        return rollBetween (TransportLeg::Entry::locate, map, toQuarter, untilQuarter);
    }

    Take& startAndRoll (const TempoMap& map, double seconds)
    {
        legs.push_back ({TransportLeg::Entry::start, 0, map, framesIn (seconds)});
        return *this;
    }

    Take& changeMap (const TempoMap& map, double seconds)
    {
        legs.push_back ({TransportLeg::Entry::changeMap, 0, map, framesIn (seconds)});
        return *this;
    }

    Take& locateAndRoll (const TempoMap& map, double toQuarter, double seconds)
    {
        legs.push_back ({TransportLeg::Entry::locate, frameAt (map, toQuarter), map, framesIn (seconds)});
        return *this;
    }

    TransportScript script() const { return legs; }

private:
    Take& rollBetween (TransportLeg::Entry entry, const TempoMap& map, double fromQuarter,
                       double untilQuarter)
    {
        const auto frame = frameAt (map, fromQuarter);
        legs.push_back ({entry, frame, map, frameAt (map, untilQuarter) - frame});
        return *this;
    }

    static int64_t frameAt (const TempoMap& map, double quarter)
    {
        return std::llround (map.sampleAt (quarter));
    }
    int64_t framesIn (double seconds) const { return std::llround (seconds * rate); }

    double rate;
    TransportScript legs;
};

/** Takes that start at the song's start and roll through their changes: a
    plugin that keeps its own count between reports can follow them to within
    a tick even where the host writes coarse ticks, since it knows where its
    run stands and each report's tempo is exact. */
std::vector<JackScenario> takesFromTheStart (double sampleRate, double ticksPerBeat,
                                             const std::string& suffix)
{
    const auto map = [sampleRate, ticksPerBeat] (std::vector<TempoSection> sections)
    { return TempoMap (sampleRate, std::move (sections), ticksPerBeat); };
    const auto take = [sampleRate] { return Take (sampleRate); };
    const auto steps = map (
        {{0.0, 120.0, fourFour}, {8.0, 90.0, fourFour}, {16.0, 150.0, fourFour}, {28.0, 120.0, fourFour}});
    const auto stairsUp = map (staircase (100.0, 140.0, 4.0, 20.0, 0.5));
    const auto stairsDown = map (staircase (140.0, 80.0, 4.0, 16.0, 1.0));
    // A change on every sixteenth: as close as changes come with every step on one.
    const auto stairsDense = map (staircase (120.0, 80.0, 4.0, 12.0, 0.25));
    const auto stairsSteep = map (staircase (60.0, 200.0, 4.0, 12.0, 0.5));
    // A bar of 4/4, three bars of 3/4 with an unrelated tempo change inside
    // them, then 4/4 again. Counted from bar 1 in the meter of the moment, the
    // song would stand a quarter, then three, off its running count: the demo
    // pattern repeats every two quarters, so a shift by whole pairs could not be heard.
    const auto meters = map ({{0.0, 120.0, fourFour},
                              {4.0, 120.0, threeFour},
                              {9.0, 100.0, threeFour},
                              {13.0, 100.0, fourFour},
                              {19.0, 120.0, fourFour}});
    const auto metersWithTempo =
        map ({{0.0, 120.0, fourFour}, {4.0, 100.0, threeFour}, {13.0, 120.0, fourFour}});
    // 240 and 180 eighths a minute: 120 and 90 quarters.
    const auto eighths = map ({{0.0, 240.0, sixEight}, {12.0, 180.0, sixEight}});

    return {
        {"tempo-steps" + suffix, take().start (steps, 0.0, 40.0).script()},
        {"staircase-up" + suffix, take().start (stairsUp, 0.0, 44.0).script()},
        {"staircase-down" + suffix, take().start (stairsDown, 0.0, 40.0).script()},
        {"staircase-dense" + suffix, take().start (stairsDense, 0.0, 28.0).script()},
        {"staircase-steep" + suffix, take().start (stairsSteep, 0.0, 40.0).script()},
        {"meter-change" + suffix, take().start (meters, 0.0, 30.0).script()},
        {"meter-and-tempo" + suffix, take().start (metersWithTempo, 0.0, 26.0).script()},
        {"eighths" + suffix, take().start (eighths, 0.0, 24.0).script()},
    };
}
} // namespace

std::vector<JackScenario> jackScenarios (double sampleRate)
{
    const auto map = [sampleRate] (std::vector<TempoSection> sections)
    { return TempoMap (sampleRate, std::move (sections)); };
    const auto take = [sampleRate] { return Take (sampleRate); };
    const auto steady = map ({{0.0, 120.0, fourFour}});
    const auto stairsUp = map (staircase (100.0, 140.0, 4.0, 20.0, 0.5));
    // Quarter 11.3 of the song is quarter 10.3 counted from bar 1 in 3/4.
    const auto threeFourFromBarTwo = map ({{0.0, 120.0, fourFour}, {4.0, 120.0, threeFour}});

    // Starts and locates off the grid are held to a few samples only where the
    // host writes its position finely: a coarse tick leaves them up to a tick off.
    auto takes = takesFromTheStart (sampleRate, TempoMap::fineTicksPerBeat, "");
    const std::vector<JackScenario> jumps{
        {"staircase-locate", take().start (stairsUp, 0.0, 16.0).locate (stairsUp, 9.37, 28.0).script()},
        {"staircase-start", take().start (stairsUp, 13.61, 30.0).script()},
        {"silence-locate",
         take().startAndRoll (steady, 10.0).locateAndRoll (map ({{0.0, 90.0, fourFour}}), 8.0, 4.0).script()},
        {"silence-map-change",
         take().startAndRoll (steady, 10.0).changeMap (map ({{0.0, 100.0, fourFour}}), 4.0).script()},
        {"locate-past-meter",
         take().start (threeFourFromBarTwo, 0.0, 3.0).locate (threeFourFromBarTwo, 11.3, 20.0).script()},
        {"start-past-meter", take().start (threeFourFromBarTwo, 11.3, 20.0).script()},
    };
    takes.insert (takes.end(), jumps.begin(), jumps.end());
    const auto coarse = takesFromTheStart (sampleRate, TempoMap::commonTicksPerBeat, "-ticks1920");
    takes.insert (takes.end(), coarse.begin(), coarse.end());
    return takes;
}
