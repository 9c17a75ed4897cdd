#pragma once

#include <cstdint>

// Pure helpers of the step clock: no state, usable from any thread.

/** Steps per quarter note of a StepDivision code; unknown codes play as sixteenths. */
double stepsPerQuarterForDivision (int divisionCode) noexcept;

/** Unwrapped step index at a host position (in quarter notes), with every second
    step of each pair delayed by the swing amount (50 = straight, 75 = hardest). */
int64_t computeSwungStepIndex (double positionInQuarters, double stepsPerQuarter,
                               float swingPercent) noexcept;

/** One step of Marsaglia's xorshift32 (13, 17, 5); the new state is the result. */
uint32_t xorshift32Step (uint32_t& state) noexcept;

/** Whether a generator draw hands a step's state to the next random bit: true when
    randomPercent / 100 exceeds draw / 2^32, all in single precision, so draws from
    4294967168 up count as exactly 1 and never win. */
bool randomDrawReplacesState (float randomPercent, uint32_t draw) noexcept;

/** Length of a note's gate in samples, never less than one. */
int gateLengthInSamples (float gateMs, double sampleRate) noexcept;
