#include <gtest/gtest.h>

#include <array>

#include "engine/StepClockMath.h"

TEST (StepClockMath, DivisionCodesMapToStepsPerQuarter)
{
    struct Case
    {
        int code;
        double stepsPerQuarter;
    };
    // Unknown codes play as sixteenths.
    const Case cases[] = {{0, 2.0}, {1, 3.0}, {2, 4.0}, {3, 6.0}, {4, 8.0}, {-1, 4.0}, {5, 4.0}, {99, 4.0}};

    for (const auto& c : cases)
        EXPECT_EQ (stepsPerQuarterForDivision (c.code), c.stepsPerQuarter) << "code " << c.code;
}

TEST (StepClockMath, SwungStepIndexFollowsPairsOfSteps)
{
    struct Case
    {
        double position;
        double stepsPerQuarter;
        float swing;
        int64_t expected;
    };
    const Case cases[] = {
        // Straight sixteenths: step n starts at n / 4.
        {0.0, 4.0, 50.0f, 0},
        {0.2499, 4.0, 50.0f, 0},
        {0.25, 4.0, 50.0f, 1},
        {1.0, 4.0, 50.0f, 4},
        {1000.0, 4.0, 50.0f, 4000},
        // Before position 0 the count runs negative, rounded towards minus infinity.
        {-0.01, 4.0, 50.0f, -1},
        {-0.25, 4.0, 50.0f, -1},
        {-0.26, 4.0, 50.0f, -2},
        // Swing 75: the second step of each half-beat pair moves from 1/4 to 3/8.
        {0.25, 4.0, 75.0f, 0},
        {0.374, 4.0, 75.0f, 0},
        {0.375, 4.0, 75.0f, 1},
        {0.5, 4.0, 75.0f, 2},
        {0.874, 4.0, 75.0f, 2},
        {0.875, 4.0, 75.0f, 3},
        {-0.126, 4.0, 75.0f, -2},
        {-0.125, 4.0, 75.0f, -1},
        // Swing outside 50..75 is held to it.
        {0.25, 4.0, 40.0f, 1},
        {0.374, 4.0, 90.0f, 0},
        {0.375, 4.0, 90.0f, 1},
        // Eighth triplets: pairs of 2/3 beat, straight second step at 1/3, swung at 1/2.
        {0.32, 3.0, 50.0f, 0},
        {0.34, 3.0, 50.0f, 1},
        {0.49, 3.0, 75.0f, 0},
        {0.51, 3.0, 75.0f, 1},
        {0.7, 3.0, 75.0f, 2},
        // Sixteenth triplets: pairs of 1/3 beat, swung second step at 1/4.
        {0.24, 6.0, 75.0f, 0},
        {0.26, 6.0, 75.0f, 1},
        {0.34, 6.0, 75.0f, 2},
        // Eighths and thirty-seconds.
        {0.49, 2.0, 50.0f, 0},
        {0.5, 2.0, 50.0f, 1},
        {0.125, 8.0, 50.0f, 1},
        {0.1875, 8.0, 75.0f, 1},
        // No steps without a positive step rate.
        {5.0, 0.0, 50.0f, 0},
        {5.0, -4.0, 75.0f, 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (computeSwungStepIndex (c.position, c.stepsPerQuarter, c.swing), c.expected)
            << "position " << c.position << ", " << c.stepsPerQuarter << " steps per quarter, swing "
            << c.swing;
}

TEST (StepClockMath, XorshiftFollowsMarsagliasSequence)
{
    struct Case
    {
        uint32_t seed;
        std::array<uint32_t, 4> sequence;
    };
    const Case cases[] = {
        {1u, {270369u, 67634689u, 2647435461u, 307599695u}},
        // Track 0's seed.
        {0x9E3779B9u, {0x510C4619u, 0xE02E553Eu, 0x7BB98F3Au, 0x0183A8B5u}},
        // Zero is the generator's fixed point.
        {0u, {0u, 0u, 0u, 0u}},
    };

    for (const auto& c : cases)
    {
        auto state = c.seed;
        for (const auto expected : c.sequence)
        {
            EXPECT_EQ (xorshift32Step (state), expected) << "seed " << c.seed;
            EXPECT_EQ (state, expected);
        }
    }
}

TEST (StepClockMath, RandomDrawComparesInSinglePrecision)
{
    struct Case
    {
        float randomPercent;
        uint32_t draw;
        bool replaces;
    };
    const Case cases[] = {
        {100.0f, 0u, true},
        {100.0f, 4294967167u, true},
        // From here on the draw rounds to 2^32 in single precision, a product of exactly 1.
        {100.0f, 4294967168u, false},
        {100.0f, 0xFFFFFFFFu, false},
        // 2^31 - 64 rounds up to 2^31 (0.5 exactly); in double it would still be below half.
        {50.0f, 2147483583u, true},
        {50.0f, 2147483584u, false},
        {50.0f, 2147483648u, false},
        {0.1f, 0u, true},
        {0.0f, 0u, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (randomDrawReplacesState (c.randomPercent, c.draw), c.replaces)
            << c.randomPercent << " % against draw " << c.draw;
}

TEST (StepClockMath, GateLengthRoundsToWholeSamplesOfAtLeastOne)
{
    struct Case
    {
        float gateMs;
        double sampleRate;
        int samples;
    };
    const Case cases[] = {
        {25.0f, 48000.0, 1200}, {1.0f, 48000.0, 48}, {500.0f, 44100.0, 22050}, {1.0f, 44100.0, 44},
        {25.0f, 32768.0, 819},  {1.0f, 1000.0, 1},   {1.0f, 1400.0, 1},        {1.0f, 1600.0, 2},
        {0.01f, 48000.0, 1},    {25.0f, 0.0, 1},
    };

    for (const auto& c : cases)
        EXPECT_EQ (gateLengthInSamples (c.gateMs, c.sampleRate), c.samples)
            << c.gateMs << " ms at " << c.sampleRate << " Hz";
}
