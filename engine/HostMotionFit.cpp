#include "engine/HostMotionFit.h"

#include <algorithm>
#include <cmath>

void HostMotionFit::reset() noexcept
{
    count = 0;
    newest = 0;
}

const HostMotionFit::Point& HostMotionFit::fromNewest (size_t age) const noexcept
{
    return points[(newest + capacity - age) % capacity];
}

double HostMotionFit::span() const noexcept
{
    return count < 2 ? 0.0 : fromNewest (0).sample - fromNewest (count - 1).sample;
}

double HostMotionFit::newestSpacing() const noexcept
{
    return count < 2 ? 0.0 : fromNewest (0).sample - fromNewest (1).sample;
}

void HostMotionFit::add (double sample, double ppq, double minSpacing) noexcept
{
    // The newest report stands in for every one since the report before it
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
double determinant (double a, double b, double c, double d, double e, double f, double g, double h,
                    double i) noexcept
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
} // namespace

std::optional<HostMotionFit::BentFit> HostMotionFit::fitWithBend (size_t used, double bend) const noexcept
{
    // Least squares over the basis 1, t and the bend's half square, in times from
    // the newest report scaled by the span (well-conditioned sums) and positions
    // from the newest report (their digits kept).
    const auto& last = fromNewest (0);
    const auto span = last.sample - fromNewest (used - 1).sample;
    const auto timeOf = [&] (size_t age) { return (fromNewest (age).sample - last.sample) / span; };
    const auto bendSquare = [&] (double t) { return t > bend ? 0.5 * (t - bend) * (t - bend) : 0.0; };

    double s11 = 0, s1t = 0, s1g = 0, stt = 0, stg = 0, sgg = 0, sy = 0, sty = 0, sgy = 0;
    for (size_t age = 0; age < used; ++age)
    {
        const auto t = timeOf (age);
        const auto g = bendSquare (t);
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
    }

    const auto full = determinant (s11, s1t, s1g, s1t, stt, stg, s1g, stg, sgg);
    if (!(std::abs (full) > 1.0e-12))
        return std::nullopt;
    BentFit fitted;
    fitted.bend = bend;
    fitted.c0 = determinant (sy, s1t, s1g, sty, stt, stg, sgy, stg, sgg) / full;
    fitted.c1 = determinant (s11, sy, s1g, s1t, sty, stg, s1g, sgy, sgg) / full;
    fitted.c2 = determinant (s11, s1t, sy, s1t, stt, sty, s1g, stg, sgy) / full;

    // The residual summed outright: from the sums it would cancel to noise where
    // the reports lie on the curve.
    for (size_t age = 0; age < used; ++age)
    {
        const auto t = timeOf (age);
        const auto off =
            fromNewest (age).ppq - last.ppq - (fitted.c0 + fitted.c1 * t + fitted.c2 * bendSquare (t));
        fitted.error += off * off;
    }
    return fitted;
}

std::optional<HostMotionFit::Motion> HostMotionFit::motionAt (double sample, size_t maxPoints) const noexcept
{
    const auto used = std::min (count, maxPoints);
    if (used < 2)
        return std::nullopt;

    const auto& last = fromNewest (0);
    const auto span = last.sample - fromNewest (used - 1).sample;
    if (!(span > 0.0))
        return std::nullopt;
    const auto timeOf = [&] (size_t age) { return (fromNewest (age).sample - last.sample) / span; };
    const auto x = (sample - last.sample) / span;

    if (used == 2)
    {
        const auto rise = last.ppq - fromNewest (1).ppq;
        return Motion{last.ppq + rise * x, rise / span, 0.0};
    }

    // A tempo that held and then began to change evenly at some moment (a bend,
    // where a ramp begins) fits the reports better than one curve through both
    // stretches. Each report in turn is tried as the moment, the oldest being one
    // parabola through all of them; a bend needs a few reports past it to say
    // anything. The moment lies between reports: where the error between the best
    // one's neighbours is lowest is tried too.
    std::optional<BentFit> best;
    std::optional<BentFit> newer;
    std::optional<BentFit> older;
    std::optional<BentFit> previous;
    const auto lastBendAge = std::min (used - 1, minReportsPastBend);
    for (auto bendAge = used - 1;; --bendAge)
    {
        const auto candidate = fitWithBend (used, timeOf (bendAge));
        if (candidate.has_value() && (!best || candidate->error < best->error))
        {
            best = candidate;
            older = previous;
            newer.reset();
        }
        else if (best && !newer && previous && previous->bend == best->bend)
        {
            newer = candidate;
        }
        previous = candidate;
        if (bendAge == lastBendAge)
            break;
    }
    if (!best)
        return std::nullopt;

    if (older && newer)
    {
        // The vertex of the parabola through the three errors.
        const auto a = older->bend, b = best->bend, c = newer->bend;
        const auto fa = older->error, fb = best->error, fc = newer->error;
        const auto denominator = (b - a) * (fb - fc) - (b - c) * (fb - fa);
        if (std::abs (denominator) > 0.0)
        {
            const auto vertex =
                b - 0.5 * ((b - a) * (b - a) * (fb - fc) - (b - c) * (b - c) * (fb - fa)) / denominator;
            if (vertex > a && vertex < c)
                if (const auto refined = fitWithBend (used, vertex); refined && refined->error < best->error)
                    best = refined;
        }
    }

    // A steady tempo is the simpler answer: a bend has to halve the error of one
    // line through all the reports to be taken, or rounding alone would bend it.
    if (const auto steady = lineRate(); steady.has_value() && used == count)
    {
        const auto line = lineThrough (*steady);
        if (!(best->error < 0.5 * line.error))
            best = line;
    }

    const auto intoBend = std::max (0.0, x - best->bend);
    return Motion{last.ppq + best->c0 + best->c1 * x + 0.5 * best->c2 * intoBend * intoBend,
                  (best->c1 + best->c2 * intoBend) / span, x > best->bend ? best->c2 / (span * span) : 0.0};
}

HostMotionFit::BentFit HostMotionFit::lineThrough (double rate) const noexcept
{
    // The least-squares line of that rate, in the same terms as a bent fit (its
    // bend past the newest report).
    const auto& last = fromNewest (0);
    const auto span = last.sample - fromNewest (count - 1).sample;
    double meanOff = 0.0;
    for (size_t age = 0; age < count; ++age)
        meanOff += fromNewest (age).ppq - last.ppq - rate * (fromNewest (age).sample - last.sample);
    meanOff /= static_cast<double> (count);

    BentFit line;
    line.bend = 1.0;
    line.c0 = meanOff;
    line.c1 = rate * span;
    for (size_t age = 0; age < count; ++age)
    {
        const auto off =
            fromNewest (age).ppq - last.ppq - rate * (fromNewest (age).sample - last.sample) - meanOff;
        line.error += off * off;
    }
    return line;
}

std::optional<double> HostMotionFit::lineRate() const noexcept
{
    if (count < 2)
        return std::nullopt;
    const auto& last = fromNewest (0);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, y0 = 0.0, y1 = 0.0;
    for (size_t age = 0; age < count; ++age)
    {
        const auto x = fromNewest (age).sample - last.sample;
        const auto y = fromNewest (age).ppq - last.ppq;
        s0 += 1.0;
        s1 += x;
        s2 += x * x;
        y0 += y;
        y1 += x * y;
    }
    const auto determinantOfLine = s0 * s2 - s1 * s1;
    if (!(determinantOfLine > 0.0))
        return std::nullopt;
    return (s0 * y1 - s1 * y0) / determinantOfLine;
}
