#include "engine/HostTempoMeter.h"

#include <algorithm>
#include <cmath>

void HostTempoMeter::reset() noexcept
{
    count = 0;
    newest = 0;
}

const HostTempoMeter::Point& HostTempoMeter::fromNewest (size_t age) const noexcept
{
    return points[(newest + capacity - age) % capacity];
}

void HostTempoMeter::add (int64_t sample, double ppq, int64_t minSpacing) noexcept
{
    // The newest point stands in for every position since the one before it
    // until it is far enough from that one to be kept.
    if (count >= 2 && sample - fromNewest (1).sample < minSpacing)
    {
        points[newest] = {sample, ppq};
        return;
    }

    if (count > 0)
        newest = (newest + 1) % capacity;
    points[newest] = {sample, ppq};
    count = std::min (count + 1, capacity);
}

namespace
{
double det3 (double a, double b, double c, double d, double e, double f, double g, double h,
             double i) noexcept
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
} // namespace

size_t HostTempoMeter::pointsWithin (int64_t window, size_t maxPoints) const noexcept
{
    const auto& last = fromNewest (0);
    size_t used = 0;
    while (used < std::min (count, maxPoints) && last.sample - fromNewest (used).sample <= window)
        ++used;
    return used;
}

bool HostTempoMeter::agreesWith (double rate, double tolerance) const noexcept
{
    // The positions less the line's advance must all lie within the tolerance's
    // width of one another.
    const auto& last = fromNewest (0);
    double lowest = 0.0;
    double highest = 0.0;
    for (size_t age = 0; age < count; ++age)
    {
        const auto& point = fromNewest (age);
        const auto offLine = (point.ppq - last.ppq) - rate * static_cast<double> (point.sample - last.sample);
        lowest = std::min (lowest, offLine);
        highest = std::max (highest, offLine);
    }
    return highest - lowest <= tolerance;
}

std::optional<HostTempoMeter::Fit> HostTempoMeter::fit (int64_t window, size_t maxPoints) const noexcept
{
    const auto& last = fromNewest (0);
    const auto used = pointsWithin (window, maxPoints);
    if (used < 2)
        return std::nullopt;

    // Times scaled by the span keep the normal equations well conditioned.
    const auto span = static_cast<double> (last.sample - fromNewest (used - 1).sample);
    if (span <= 0.0)
        return std::nullopt;

    if (used == 2)
    {
        const auto& first = fromNewest (1);
        return Fit{last.ppq, (last.ppq - first.ppq) / span, 0.0, 0.0, last.sample};
    }

    const auto timeOf = [&] (size_t age)
    { return static_cast<double> (fromNewest (age).sample - last.sample) / span; };

    // A tempo that held and then began to ramp at some moment (a bend) fits the
    // positions better than one curve through both; each point in turn is tried
    // as the moment, and the one that leaves the least error is kept. The first
    // point as the moment is one curve through all of them; a bend needs a few
    // points past it to say anything.
    std::optional<Fit> best;
    double bestError = 0.0;
    for (size_t bendAge = used - 1; bendAge >= std::min<size_t> (used - 1, minPointsPastBend); --bendAge)
    {
        const auto bend = timeOf (bendAge);
        // Sums over the basis 1, t and the bend's half square, and against y.
        double s11 = 0, s1t = 0, s1g = 0, stt = 0, stg = 0, sgg = 0, sy = 0, sty = 0, sgy = 0, syy = 0;
        for (size_t age = 0; age < used; ++age)
        {
            const auto t = timeOf (age);
            const auto g = t > bend ? 0.5 * (t - bend) * (t - bend) : 0.0;
            const auto y = fromNewest (age).ppq - last.ppq;
            s11 += 1.0;
            s1t += t;
            s1g += g;
            stt += t * t;
            stg += t * g;
            sgg += g * g;
            sy += y;
            sty += t * y;
            sgy += g * y;
            syy += y * y;
        }

        const auto det = det3 (s11, s1t, s1g, s1t, stt, stg, s1g, stg, sgg);
        if (!(std::abs (det) > 1.0e-12))
            continue;

        const auto c0 = det3 (sy, s1t, s1g, sty, stt, stg, sgy, stg, sgg) / det;
        const auto c1 = det3 (s11, sy, s1g, s1t, sty, stg, s1g, sgy, sgg) / det;
        const auto c2 = det3 (s11, s1t, sy, s1t, stt, sty, s1g, stg, sgy) / det;
        const auto error = syy - (c0 * sy + c1 * sty + c2 * sgy);
        if (!best || error < bestError)
        {
            best = Fit{last.ppq + c0, c1 / span, c2 / (span * span), bend * span, last.sample};
            bestError = error;
        }
    }
    return best;
}

std::optional<double> HostTempoMeter::rateAt (double sample, int64_t window, size_t maxPoints) const noexcept
{
    const auto f = fit (window, maxPoints);
    if (!f)
        return std::nullopt;
    const auto t = sample - static_cast<double> (f->newestSample);
    return f->lineRate + f->curvature * std::max (0.0, t - f->bend);
}

std::optional<double> HostTempoMeter::positionAt (double sample, int64_t window,
                                                  size_t maxPoints) const noexcept
{
    const auto f = fit (window, maxPoints);
    if (!f)
        return std::nullopt;
    const auto t = sample - static_cast<double> (f->newestSample);
    const auto intoBend = std::max (0.0, t - f->bend);
    return f->lineAtNewest + f->lineRate * t + 0.5 * f->curvature * intoBend * intoBend;
}
