#include "engine/HostReport.h"

#include <cmath>

namespace
{
bool withinMeter (int value) noexcept
{
    return value >= 1 && value <= HostReport::maxMeterValue;
}
} // namespace

HostReport HostReport::read (const juce::Optional<juce::AudioPlayHead::PositionInfo>& info) noexcept
{
    HostReport report;
    if (!info.hasValue())
        return report;

    report.given = true;
    report.playing = info->getIsPlaying();

    if (const auto bpm = info->getBpm().orFallback (0.0); bpm > 0.0 && bpm <= maxTempo)
        report.bpm = bpm;

    // Compared each way rather than through abs, which has no answer for the most
    // negative value.
    if (const auto sample = info->getTimeInSamples();
        sample.hasValue() && *sample >= -maxSamplePosition && *sample <= maxSamplePosition)
        report.sample = *sample;

    if (const auto meter = info->getTimeSignature();
        meter.hasValue() && withinMeter (meter->numerator) && withinMeter (meter->denominator))
    {
        report.beatsPerBar = meter->numerator;
        report.beatUnit = meter->denominator;
    }

    const auto ppq = info->getPpqPosition();
    if (!(ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) <= maxPosition))
        return report;
    report.ppq = *ppq;

    // The LV2 wrapper gives the bar count, and the bar's start in quarter notes,
    // with a position it made of bar and beat; no other wrapper gives the bar
    // count here.
    if (const auto barStart = info->getPpqPositionOfLastBarStart();
        info->getBarCount().hasValue() && barStart.hasValue() && std::isfinite (*barStart) &&
        std::abs (*barStart) <= maxPosition)
    {
        report.barAndBeat =
            BarAndBeat{*info->getBarCount(), *barStart, (*ppq - *barStart) * report.beatUnit / 4.0,
                       report.beatsPerBar, report.beatUnit};
    }
    return report;
}
