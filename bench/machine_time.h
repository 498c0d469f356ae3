// How long a machine takes for a program's moves, on a model of a GRBL-style
// motion planner: every line at its feed (rapids at the machine's rapid
// rate), arcs cut into the chords GRBL cuts them into (arc tolerance
// 0.002 mm), one acceleration for each axis (a block's own as its axes
// allow, GRBL's rule, and the same for a junction), the speed through each
// junction limited by the junction deviation, and each block planned so that
// the machine can stop at the end of the 16 blocks of its buffer (a full
// stop at a dwell, whose time also counts, and at the spindle's start and
// stop). The
// cutting time of a comment block counts lengths over feeds alone; this is
// what a machine would take, for comparing two programs of one tile.
#pragma once

#include "toolpath/moves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace domino::bench {

struct MachineModel {
    double acceleration_mm_per_s2 = 500;
    double junction_deviation_mm = 0.01;
    double rapid_mm_per_min = 1000;
    double arc_tolerance_mm = 0.002;
    std::size_t planner_blocks = 16; // GRBL's planner buffer
};

// A sink of a program's moves that times them.
class MachineTime final : public MoveSink {
public:
    explicit MachineTime(MachineModel model)
        : m_model(model)
    {
    }

    void move(const Move& m) override { add(m); }

    // Adds one move of a program (in order, from X0 Y0 Z0).
    void add(const Move& m)
    {
        switch (m.kind) {
        case MoveKind::rapid:
            line(m.end, m_model.rapid_mm_per_min);
            break;
        case MoveKind::feed:
            line(m.end, value_of_units(m.feed));
            break;
        case MoveKind::arc:
            arc(m);
            break;
        case MoveKind::dwell:
            flush();
            m_seconds += value_of_units(m.dwell);
            break;
        case MoveKind::spindle_on:
        case MoveKind::spindle_off:
            flush();
            break;
        }
    }

    // The whole time in seconds, the machine at rest at the end.
    double seconds()
    {
        flush();
        return m_seconds;
    }

private:
    struct Point {
        double x = 0;
        double y = 0;
        double z = 0;
    };
    struct Block {
        double length = 0;       // mm
        double nominal = 0;      // mm/s
        double max_entry = 0;    // mm/s, by the junction with the block before
        double acceleration = 0; // mm/s^2 along the block, as its axes allow
        double unit[3] = {};     // direction
    };

    void arc(const Move& m)
    {
        const double cx = value_of_units(m.centre_x);
        const double cy = value_of_units(m.centre_y);
        const Point end{ value_of_units(m.end.x), value_of_units(m.end.y), value_of_units(m.end.z) };
        const double r = std::hypot(m_at.x - cx, m_at.y - cy);
        const double a0 = std::atan2(m_at.y - cy, m_at.x - cx);
        const double a1 = std::atan2(end.y - cy, end.x - cx);
        double travel = a1 - a0;
        if (m.turn == ArcTurn::clockwise) {
            if (travel >= -1e-12)
                travel -= 2 * std::numbers::pi;
        } else if (travel <= 1e-12) {
            travel += 2 * std::numbers::pi;
        }
        // GRBL's segments: floor(0.5 * travel * r / sqrt(tol * (2 r - tol))).
        const double tol = m_model.arc_tolerance_mm;
        const double feed = value_of_units(m.feed);
        const double count = r > tol ? std::floor(std::fabs(0.5 * travel * r) / std::sqrt(tol * (2 * r - tol))) : 0;
        const int segments = static_cast<int>(std::clamp(count, 0.0, 1e6));
        const Point start = m_at;
        for (int k = 1; k < segments; ++k) {
            const double t = static_cast<double>(k) / segments;
            const double a = a0 + travel * t;
            line(Point{ cx + r * std::cos(a), cy + r * std::sin(a), start.z + (end.z - start.z) * t }, feed);
        }
        line(end, feed);
    }

    void line(const ToolPoint& to, double feed_mm_per_min)
    {
        line(Point{ value_of_units(to.x), value_of_units(to.y), value_of_units(to.z) }, feed_mm_per_min);
    }

    void line(const Point& to, double feed_mm_per_min)
    {
        const double d[3] = { to.x - m_at.x, to.y - m_at.y, to.z - m_at.z };
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        m_at = to;
        if (!(length > 1e-9) || !(feed_mm_per_min > 0))
            return;
        Block b;
        b.length = length;
        b.nominal = feed_mm_per_min / 60;
        for (int i = 0; i < 3; ++i)
            b.unit[i] = d[i] / length;
        b.acceleration = axis_limited(m_model.acceleration_mm_per_s2, b.unit);
        if (m_blocks.empty()) {
            b.max_entry = 0;
        } else {
            const Block& p = m_blocks.back();
            const double cos_theta = -(p.unit[0] * b.unit[0] + p.unit[1] * b.unit[1] + p.unit[2] * b.unit[2]);
            double limit = 0;
            if (cos_theta < 0.999999) {
                const double sin_half = std::sqrt(std::max(0.0, 0.5 * (1 - cos_theta)));
                // The acceleration along the change of direction, as GRBL 1.1 takes it.
                double change[3] = { b.unit[0] - p.unit[0], b.unit[1] - p.unit[1], b.unit[2] - p.unit[2] };
                const double size = std::sqrt(change[0] * change[0] + change[1] * change[1] + change[2] * change[2]);
                for (double& c : change)
                    c /= size;
                const double a = axis_limited(m_model.acceleration_mm_per_s2, change);
                limit = sin_half < 0.999999 ? std::sqrt(a * m_model.junction_deviation_mm * sin_half / (1 - sin_half))
                                            : b.nominal;
            }
            b.max_entry = std::min({ limit, b.nominal, p.nominal });
        }
        m_blocks.push_back(b);
        if (m_blocks.size() > m_model.planner_blocks)
            run_first();
    }

    // Plans the blocks in the buffer so that the machine stops after the
    // last, from the speed it has now, and runs the first of them.
    void run_first()
    {
        const std::size_t n = m_blocks.size();
        std::vector<double> entry(n + 1, 0.0);
        // Backward: each entry no faster than the block can brake from.
        for (std::size_t i = n; i-- > 0;)
            entry[i] = std::min(m_blocks[i].max_entry, std::sqrt(entry[i + 1] * entry[i + 1] +
                                                                 2 * m_blocks[i].acceleration * m_blocks[i].length));
        entry[0] = std::min(entry[0], m_speed);
        // Forward: no faster than the block before can reach.
        for (std::size_t i = 0; i < n; ++i)
            entry[i + 1] = std::min(entry[i + 1],
                                    std::sqrt(entry[i] * entry[i] + 2 * m_blocks[i].acceleration * m_blocks[i].length));
        m_seconds += block_seconds(m_blocks.front(), entry[0], entry[1], m_blocks.front().acceleration);
        m_speed = entry[1];
        m_blocks.erase(m_blocks.begin());
    }

    // Runs every block given, to a stop.
    void flush()
    {
        while (!m_blocks.empty())
            run_first();
        m_speed = 0;
    }

    static double block_seconds(const Block& b, double v0, double v1, double a)
    {
        const double vn = b.nominal;
        const double accelerate = (vn * vn - v0 * v0) / (2 * a);
        const double decelerate = (vn * vn - v1 * v1) / (2 * a);
        if (accelerate + decelerate <= b.length)
            return (vn - v0) / a + (vn - v1) / a + (b.length - accelerate - decelerate) / vn;
        // A triangle: the peak where both ramps meet.
        const double peak = std::sqrt(std::max(0.0, (2 * a * b.length + v0 * v0 + v1 * v1) / 2));
        return (peak - v0) / a + (peak - v1) / a;
    }

    // A value per axis (the same on every axis) along a direction: GRBL
    // keeps each axis within it, so a diagonal may go faster than an axis.
    static double axis_limited(double value, const double (&unit)[3])
    {
        double limit = INFINITY;
        for (const double u : unit)
            if (std::fabs(u) > 1e-12)
                limit = std::min(limit, value / std::fabs(u));
        return std::isfinite(limit) ? limit : value;
    }

    MachineModel m_model;
    Point m_at{};
    std::vector<Block> m_blocks; // the planner's buffer
    double m_speed = 0;          // mm/s at the start of the first block
    double m_seconds = 0;
};

} // namespace domino::bench
