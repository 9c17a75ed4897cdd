#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

/** Measures the tempo a host's positions advance at, from the positions
    themselves: hosts report a stale tempo along a ramp (a ramp's starting tempo
    for the whole ramp), so where the reported one disagrees with how the positions
    move, the positions are the truth. Keeps the last few positions of a run in a
    fixed ring; audio thread only, never allocates. */
class HostTempoMeter
{
public:
    static constexpr size_t capacity = 32;
    static constexpr size_t minPointsPastBend = 4;

    void reset() noexcept;

    /** Adds the host's position at a sample of the run (samples counted from
    the run's start, never going back). The newest position is always kept;
    it replaces the one before while that lies less than minSpacing after the
    one before it, so that a window of small blocks still spans a usable
    stretch. */
    void add (int64_t sample, double ppq, int64_t minSpacing) noexcept;

    /** The rate, in quarter notes per sample, at which the positions move at a
        sample (along their trend, so a ramp is extrapolated), from the newest
        positions no more than window samples before the newest one and at most
        maxPoints of them; nothing while there are fewer than two. */
    std::optional<double> rateAt (double sample, int64_t window, size_t maxPoints) const noexcept;

    /** The position the same fit gives at a sample. */
    std::optional<double> positionAt (double sample, int64_t window, size_t maxPoints) const noexcept;

    /** Whether every kept position lies within the tolerance of one line at the
        given rate (quarter notes per sample): a tempo the positions bear out. */
    bool agreesWith (double rate, double tolerance) const noexcept;

    size_t size() const noexcept { return count; }

private:
    struct Point
    {
        int64_t sample;
        double ppq;
    };

    /** Least squares through the chosen points, in samples from the newest one:
        a line through two; through more, a tempo that held until a bend and then
        changed evenly (the rate grows by curvature per sample past the bend). */
    struct Fit
    {
        double lineAtNewest; // the held tempo's line, at the newest point
        double lineRate;
        double curvature;
        double bend;
        int64_t newestSample;
    };
    std::optional<Fit> fit (int64_t window, size_t maxPoints) const noexcept;
    size_t pointsWithin (int64_t window, size_t maxPoints) const noexcept;

    const Point& fromNewest (size_t age) const noexcept;

    std::array<Point, capacity> points{};
    size_t count = 0;
    size_t newest = 0;
};
