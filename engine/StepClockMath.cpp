/*
 * Pure arithmetic for the step clock, with no state of its own. It maps a division code to steps
 * per quarter note, turns a host position into a swung step index, advances an xorshift32
 * generator whose state the caller holds, tests a draw against a randomness percentage, and
 * converts a gate time in milliseconds to samples.
 */
#include "engine/StepClockMath.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

double stepsPerQuarterForDivision (int divisionCode) noexcept
{
    // Codes 0, 1, 3 and 4 give 2, 3, 6 and 8 steps; code 2 and any other code fall to the default
    // of 4.
    switch (divisionCode)
    {
        case 0:
            return 2.0;
        case 1:
            return 3.0;
        case 3:
            return 6.0;
        case 4:
            return 8.0;
        default:
            return 4.0;
    }
}

int64_t computeSwungStepIndex (double positionInQuarters, double stepsPerQuarter, float swingPercent) noexcept
{
    if (stepsPerQuarter <= 0.0)
        return 0;

    auto swing = static_cast<double> (swingPercent) / 100.0;
    // Anything under 50 plays straight at 50 and anything over 75 plays at 75.
    swing = swing < 0.5 ? 0.5 : std::min (swing, 0.75);

    const auto pairLength = 2.0 / stepsPerQuarter;
    const auto pair = static_cast<int64_t> (std::floor (positionInQuarters / pairLength));
    const auto intoPair = positionInQuarters - static_cast<double> (pair) * pairLength;

    // Example: 4 steps per quarter and 60% swing give pairs of 0.5 quarters with the second step
    // starting 0.3 in; position 1.2 lies 0.2 into pair 2, giving index 4, and position 1.4 gives
    // 5.
    return 2 * pair + (intoPair >= swing * pairLength ? 1 : 0);
}

uint32_t xorshift32Step (uint32_t& state) noexcept
{
    auto x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

bool randomDrawReplacesState (float randomPercent, uint32_t draw) noexcept
{
    constexpr float drawScale = 1.0f / 4294967296.0f;
    return randomPercent / 100.0f > static_cast<float> (draw) * drawScale;
}

int gateLengthInSamples (float gateMs, double sampleRate) noexcept
{
    // At 48000 Hz a 25 ms gate gives 1200 samples; a gate that rounds to zero still lasts one
    // sample.
    return std::max (1, juce::roundToInt (static_cast<double> (gateMs) * sampleRate / 1000.0));
}
