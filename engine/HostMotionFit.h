#pragma once

#include <array>
#include <cstddef>
#include <optional>

/** How a host's positions move against its sample count, measured from the
    positions themselves: where a host's reported tempo is stale (a ramp's
    starting tempo for the whole ramp) or counted in another note value, its
    positions still say how fast it goes. Keeps the newest reports of a stretch
    in a fixed ring; audio thread only, never allocates. */
class HostMotionFit
{
public:
    static constexpr size_t capacity = 32;

    /** How many reports must lie past the moment a tempo begins to change for the
        fit to place a bend there. */
    static constexpr size_t minReportsPastBend = 2;

    /** Position, rate (quarter notes per sample) and its change per sample. */
    struct Motion
    {
        double ppq = 0.0;
        double rate = 0.0;
        double acceleration = 0.0;
    };

    void reset() noexcept;

    /** Adds the host's position at a sample (counted from anywhere, never going
        back). The newest report is always kept; it replaces the one before while
        that lies less than minSpacing after its own predecessor, so that a ring of
        small blocks still spans a usable stretch. */
    void add (double sample, double ppq, double minSpacing = 0.0) noexcept;

    size_t size() const noexcept { return count; }

    /** The newest report's sample (only with at least one report). */
    double newestSample() const noexcept { return fromNewest (0).sample; }

    /** The samples between the oldest and the newest report. */
    double span() const noexcept;

    /** The samples between the newest report and the one before it. */
    double newestSpacing() const noexcept;

    /** The motion at a sample, fitted by least squares to at most maxPoints of
        the newest reports: through two, a line; through three or more, a tempo
        that held and then changed evenly from some moment on (a ramp beginning,
        or a parabola through all of them). Nothing while there are fewer than two
        reports. */
    std::optional<Motion> motionAt (double sample, size_t maxPoints) const noexcept;

    /** The rate of the least-squares line through all the reports: what a steady
        tempo would be. Nothing while there are fewer than two reports. */
    std::optional<double> lineRate() const noexcept;

private:
    struct Point
    {
        double sample;
        double ppq;
    };

    const Point& fromNewest (size_t age) const noexcept;

    /** y = c0 + c1 t + c2 (t - bend)^2 / 2 past the bend, in times from the newest
        report scaled by the span of the reports fitted. */
    struct BentFit
    {
        double bend = 0.0;
        double c0 = 0.0;
        double c1 = 0.0;
        double c2 = 0.0;
        double error = 0.0;
    };
    std::optional<BentFit> fitWithBend (size_t used, double bend) const noexcept;
    BentFit lineThrough (double rate) const noexcept;

    std::array<Point, capacity> points{};
    size_t count = 0;
    size_t newest = 0;
};
