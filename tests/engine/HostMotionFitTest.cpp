#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "engine/HostBarCount.h"
#include "engine/HostMotionFit.h"

// The two pieces the position tracker is built of: the fit of a host's
// positions against its sample count, and the reading of bar and beat.

namespace
{
/** A tempo that holds at 60 quarter notes a minute (one a second at 48 kHz) and,
    from a moment on, changes evenly. */
struct Motion
{
    double bendSample;
    double acceleration; // quarter notes per sample per sample past the bend

    double ppqAt (double sample) const
    {
        const auto past = std::max (0.0, sample - bendSample);
        return sample / 48000.0 + 0.5 * acceleration * past * past;
    }
    double rateAt (double sample) const
    {
        return 1.0 / 48000.0 + acceleration * std::max (0.0, sample - bendSample);
    }
};
} // namespace

TEST (HostMotionFit, RecoversAHeldTempoAndARampFromTheReports)
{
    struct Case
    {
        const char* name;
        Motion motion;
        double spacing;
        int reports;
        bool rounded;
        double rateTolerance; // relative
        double ppqTolerance;  // quarter notes, a report's spacing past the newest
    };
    constexpr double ramp = 1.0 / (48000.0 * 48000.0 * 4.0); // a quarter note a second more every 4 s
    const Case cases[] = {
        {"steady, exact, every block", {1.0e12, 0.0}, 512.0, 8, false, 1.0e-12, 1.0e-9},
        {"steady, rounded, every block", {1.0e12, 0.0}, 512.0, 32, true, 2.0e-3, 1.0 / 1920.0},
        {"a ramp from the start, exact", {0.0, ramp}, 1024.0, 3, false, 1.0e-9, 1.0e-9},
        {"a ramp beginning between two reports, exact",
         {20.5 * 1024.0, ramp},
         1024.0,
         32,
         false,
         5.0e-3,
         1.0e-5},
        {"a ramp beginning between reports a beat apart, rounded",
         {6.5 * 48000.0, ramp},
         48000.0,
         12,
         true,
         1.0e-2,
         1.0 / 64.0},
    };
    for (const auto& c : cases)
    {
        HostMotionFit fit;
        double sample = 0.0;
        for (int report = 0; report < c.reports; ++report, sample += c.spacing)
        {
            const auto ppq = c.motion.ppqAt (sample);
            fit.add (sample, c.rounded ? std::round (ppq * 1920.0) / 1920.0 : ppq);
        }
        const auto newest = sample - c.spacing;
        const auto fitted = fit.motionAt (newest + c.spacing, HostMotionFit::capacity);
        ASSERT_TRUE (fitted.has_value()) << c.name;
        const auto trueRate = c.motion.rateAt (newest + c.spacing);
        EXPECT_NEAR (fitted->rate, trueRate, c.rateTolerance * trueRate) << c.name;
        EXPECT_NEAR (fitted->ppq, c.motion.ppqAt (newest + c.spacing), c.ppqTolerance) << c.name;
    }
}

TEST (HostMotionFit, NothingFromFewerThanTwoReportsAndTheNewestKeptWhenCrowded)
{
    HostMotionFit fit;
    EXPECT_FALSE (fit.motionAt (0.0, HostMotionFit::capacity).has_value());
    fit.add (0.0, 0.0);
    EXPECT_FALSE (fit.motionAt (10.0, HostMotionFit::capacity).has_value());
    EXPECT_FALSE (fit.lineRate().has_value());

    // Reports closer than the spacing replace the newest, so the ring spans a
    // stretch; the newest position is always the last one given.
    fit.add (100.0, 1.0, 1000.0);
    fit.add (200.0, 2.0, 1000.0);
    fit.add (300.0, 3.0, 1000.0);
    EXPECT_EQ (fit.size(), 2u);
    EXPECT_EQ (fit.newestSample(), 300.0);
    EXPECT_NEAR (*fit.lineRate(), 0.01, 1.0e-12);
}

TEST (HostBarCount, ReadsEachConventionAndLearnsTheHostsFromAClearChoice)
{
    // 6/8: bar 1 starts at quarter 3. Ardour's 2.25 is the third eighth plus a
    // quarter of a quarter note: quarter 3 + 1 + 0.25; LV2's is 2.25 eighths.
    const HostReport::BarAndBeat sixEight{1, 3.0, 2.25, 6, 8};
    HostBarCount count;
    EXPECT_NEAR (count.read (sixEight, std::nullopt).ppq, 3.0 + 2.25 * 0.5, 1.0e-9);
    EXPECT_NEAR (*count.readAs (sixEight, HostBarCount::Convention::quarterFraction, std::nullopt), 4.25,
                 1.0e-9);

    // Expected where Ardour's reading lies: that reading, and the convention learnt.
    count.take (sixEight, count.read (sixEight, std::nullopt));
    const auto reading = count.read (sixEight, 4.25);
    EXPECT_NEAR (reading.ppq, 4.25, 1.0e-9);
    ASSERT_TRUE (reading.learnt.has_value());
    EXPECT_EQ (*reading.learnt, HostBarCount::Convention::quarterFraction);

    // 2/2: Ardour's 1.5 may be the first half note plus 1.5 quarters, or the
    // second plus half a quarter; the reading nearest the expected one is taken.
    const HostReport::BarAndBeat twoTwo{0, 0.0, 1.5, 2, 2};
    HostBarCount ardour;
    ardour.learn (HostBarCount::Convention::quarterFraction);
    ardour.take (twoTwo, ardour.read (twoTwo, std::nullopt));
    EXPECT_NEAR (ardour.read (twoTwo, 1.48).ppq, 1.5, 1.0e-9);
    EXPECT_NEAR (ardour.read (twoTwo, 2.52).ppq, 2.5, 1.0e-9);
}

TEST (HostBarCount, AMeterChangeRolledThroughKeepsTheQuarterCountRunning)
{
    // 4/4 for two bars, then 3/4: bar 2 starts at quarter 8 in the song, where a
    // count in 3/4 from bar 0 would put it at 6.
    HostBarCount count;
    const HostReport::BarAndBeat inFourFour{1, 4.0, 3.0, 4, 4};
    count.take (inFourFour, count.read (inFourFour, std::nullopt));

    const HostReport::BarAndBeat inThreeFour{2, 6.0, 1.0, 3, 4};
    const auto reading = count.read (inThreeFour, 9.0);
    EXPECT_NEAR (reading.ppq, 9.0, 1.0e-9);
    count.take (inThreeFour, reading);

    // Later bars of 3/4 go on from there; a new run counts in its own meter.
    const HostReport::BarAndBeat later{5, 15.0, 0.0, 3, 4};
    EXPECT_NEAR (count.read (later, 17.0).ppq, 17.0, 1.0e-9);
    count.startRun();
    EXPECT_NEAR (count.read (later, std::nullopt).ppq, 15.0, 1.0e-9);
}
