/*
 * Prints, for inspection by eye, how HostPositionTracker's position and tempo estimates follow
 * simulated host transports; nothing is asserted. Each test builds a RollingTransport with tempo
 * changes and feeds per-block reports from a simulated host into the tracker. It then prints the
 * true position against the reported and estimated ones, the error in samples, both tempos, and
 * any detected jump. Environment variables override sample rate, block size, tempi, ramp points,
 * meter and host kind, so other scenarios can be tried without rebuilding.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include "engine/HostPositionTracker.h"
#include "tests/support/Lv2HostReports.h"

// Returns the named environment variable read with atof, or the default when it is unset. Text
// that is not a number reads as 0.
static double env (const char* n, double d) { return std::getenv (n) ? std::atof (std::getenv (n)) : d; }

TEST (Scratch, Lv2)
{
    const double sr = env ("SR", 48000);
    const int block = (int) env ("BLOCK", 256);
    RollingTransport transport{sr, 0.0, env ("FROM", 120), {}};
    if (env ("TO", 0) > 0)
    {
        const double q0 = env ("Q0", 4), q1 = env ("Q1", 20), to = env ("TO", 0);
        // The change starts at the first sample at or after quarter Q0 and lasts as many samples
        // as Q1 - Q0 quarters take at the mean of the start and end tempo. With the defaults and
        // TO=140: 16 * 60 * 48000 / 130 ≈ 354462 samples.
        transport.changes.push_back ({transport.firstSampleAtOrAfter (q0), to, std::llround ((q1 - q0) * 60.0 * sr / ((env ("FROM", 120) + to) / 2))});
    }
    // The first meter is BPB over UNIT from 0. BAR2, when set above zero, adds a second meter of
    // BPB2 over UNIT2 from that position.
    std::vector<MeterChange> meters{{0, (int) env ("BPB", 4), (int) env ("UNIT", 4)}};
    if (env ("BAR2", 0) > 0)
        meters.push_back ({(int64_t) env ("BAR2", 0), (int) env ("BPB2", 3), (int) env ("UNIT2", 4)});
    ArdourLv2Writer ardour (transport, meters);
    JackBbtThroughJalv jack (transport, meters);
    // JACK above zero takes each report from the JackBbtThroughJalv writer instead of the
    // ArdourLv2Writer one.
    const bool useJack = env ("JACK", 0) > 0;
    HostPositionTracker tracker;
    // Steps one block at a time until the true position reaches END quarters, 16 by default.
    for (int64_t s = 0; transport.ppqAt ((double) s) < env ("END", 16); s += block)
    {
        const auto report = useJack ? jack (s, block) : ardour (s, block);
        const auto p = tracker.update (report, sr, block);
        const auto truth = transport.ppqAt ((double) s);
        const auto spq = transport.samplesPerQuarterAt ((double) s);
        // The error is the position difference in quarters times samples per quarter, so it reads
        // in samples. A block without a report prints a blank marker and 0.0.
        std::printf ("%8lld truth %9.5f %s %9.5f ours %9.5f err %8.2f smp bpm %8.3f true %8.3f %s\n", (long long) s, truth,
                     report ? "rep" : "   ", report ? *report->getPpqPosition() : 0.0, p.ppq, (p.ppq - truth) * spq, p.bpm, transport.bpmAt ((double) s),
                     p.continuesRun ? "" : "JUMP");
    }
}
TEST (Scratch, Steps)
{
    RollingTransport t{48000.0, 0.0, 120.0, {}};
    // Two tempo changes with a zero third field: 90 bpm from quarter 4 and 150 bpm from quarter 8.
    t.changes = {{t.firstSampleAtOrAfter (4.0), 90.0, 0}};
    t.changes.push_back ({t.firstSampleAtOrAfter (8.0), 150.0, 0});
    JackBbtThroughJalv jack (t, {{0, 4, 4}});
    HostPositionTracker tracker;
    for (int64_t s = 0; t.ppqAt ((double) s) < 12; s += 1024)
    {
        const auto report = jack (s, 1024);
        const auto p = tracker.update (report, 48000, 1024);
        const auto truth = t.ppqAt ((double) s);
        // Prints only blocks that carry a report, show a jump, or are more than 6 samples off.
        if (report || !p.continuesRun || std::abs ((p.ppq - truth) * t.samplesPerQuarterAt (s)) > 6)
            std::printf ("%8lld truth %9.5f %s %9.5f ours %9.5f err %8.2f bpm %8.3f true %8.3f %s\n", (long long) s, truth, report ? "rep" : "   ",
                         report ? *report->getPpqPosition() : 0.0, p.ppq, (p.ppq - truth) * t.samplesPerQuarterAt (s), p.bpm, t.bpmAt (s), p.continuesRun ? "" : "JUMP");
    }
}
TEST (Scratch, Ramp)
{
    const double sr = std::getenv ("SR") ? std::atof (std::getenv ("SR")) : 48000.0;
    const int block = std::getenv ("BLOCK") ? std::atoi (std::getenv ("BLOCK")) : 256;
    const double from = std::getenv ("FROM") ? std::atof (std::getenv ("FROM")) : 100.0;
    const double to = std::getenv ("TO") ? std::atof (std::getenv ("TO")) : 140.0;
    const double q0 = std::getenv ("Q0") ? std::atof (std::getenv ("Q0")) : 4.0;
    const double q1 = std::getenv ("Q1") ? std::atof (std::getenv ("Q1")) : 20.0;
    const int hostKind = std::getenv ("HOST") ? std::atoi (std::getenv ("HOST")) : 0;
    RollingTransport transport{sr, 0.0, from, {}};
    const auto start = transport.firstSampleAtOrAfter (q0);
    const auto meanBpm = (from + to) / 2.0;
    transport.changes.push_back ({start, to, std::llround ((q1 - q0) * 60.0 * sr / meanBpm)});
    // HOST 0 picks the exact preset and 1 the rounding preset; any other value picks the
    // bar-and-beat preset.
    HostReporting host = hostKind == 0 ? hostPresets::exactHostWithRampStartTempo
                         : hostKind == 1 ? hostPresets::roundingHostWithRampStartTempo
                                         : hostPresets::barAndBeatHostWithRampStartTempo;
    HostPositionTracker tracker;
    for (int64_t s = 0; transport.ppqAt ((double) s) < q1 + 4; s += block)
    {
        const auto report = host.reportAt (transport, s);
        const auto p = tracker.update (report, sr, block);
        const auto truth = transport.ppqAt ((double) s);
        const auto spq = transport.samplesPerQuarterAt ((double) s);
        // Printing starts 0.2 quarters before the ramp, so the lines leading into it are visible.
        if (truth > q0 - 0.2)
            std::printf ("%8lld truth %9.5f rep %9.5f ours %9.5f err %7.2f smp bpm %8.3f true %8.3f %s\n", (long long) s, truth,
                         *report->getPpqPosition(), p.ppq, (p.ppq - truth) * spq, p.bpm, transport.bpmAt ((double) s),
                         p.continuesRun ? "" : "JUMP");
    }
}
