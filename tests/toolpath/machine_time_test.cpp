// The planner model that `make bench` times programs with
// (bench/machine_time.h), on moves whose time follows from the kinematics:
// a line from rest to rest, a reversal that must stop, a right angle and a
// straight joint, an axis against a diagonal, a circle in chords, a dwell.
#include "bench/machine_time.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

constexpr ToolUnits mm(double value)
{
    return static_cast<ToolUnits>(value * 10000);
}

Move feed_to(double x, double y, double z, double feed)
{
    Move m;
    m.kind = MoveKind::feed;
    m.end = ToolPoint{ mm(x), mm(y), mm(z) };
    m.feed = mm(feed);
    return m;
}

double seconds_of(const std::vector<Move>& moves, bench::MachineModel model = {})
{
    bench::MachineTime time(model);
    for (const Move& m : moves)
        time.move(m);
    return time.seconds();
}

// 10 mm/s reached in 0.02 s over 0.1 mm, braked the same: 100 mm take
// 10 s plus 0.02 s.
TEST(MachineTimeTest, ALineFromRestToRest)
{
    EXPECT_NEAR(seconds_of({ feed_to(100, 0, 0, 600) }), 10.02, 1e-9);
    // Too short to reach the feed: a triangle, 2 sqrt(L / a).
    EXPECT_NEAR(seconds_of({ feed_to(0.05, 0, 0, 600) }), 2 * std::sqrt(0.05 / 500), 1e-9);
}

TEST(MachineTimeTest, JunctionsSlowTheMachineByTheirAngle)
{
    const double straight = seconds_of({ feed_to(50, 0, 0, 600), feed_to(100, 0, 0, 600) });
    const double reversal = seconds_of({ feed_to(50, 0, 0, 600), feed_to(0, 0, 0, 600) });
    const double corner = seconds_of({ feed_to(50, 0, 0, 600), feed_to(50, 50, 0, 600) });
    EXPECT_NEAR(straight, 10.02, 1e-9);
    EXPECT_NEAR(reversal, 10.04, 1e-9); // a full stop between
    // A right angle: v = sqrt(a * 0.01 * s / (1 - s)) along the change of
    // direction, whose axes both take a share: the acceleration sqrt 2 a.
    const double s = std::sqrt(0.5);
    const double v = std::sqrt(500 * std::sqrt(2.0) * 0.01 * s / (1 - s));
    const double slowed = 2 * ((10 - v) / 500 - (100 - v * v) / (2 * 500) / 10);
    EXPECT_NEAR(corner, 10.02 + slowed, 1e-9);
    EXPECT_LT(straight, corner);
    EXPECT_LT(corner, reversal);
}

// Each axis keeps its acceleration: a diagonal accelerates sqrt 2 times
// faster along its path.
TEST(MachineTimeTest, ADiagonalAcceleratesFasterThanAnAxis)
{
    const double d = 100 / std::sqrt(2.0);
    const double diagonal = seconds_of({ feed_to(d, d, 0, 600) });
    EXPECT_NEAR(diagonal, 10 + 10 / (500 * std::sqrt(2.0)), 1e-4); // the ends rounded to the unit
}

// A circle of 10 mm in GRBL's chords: within the chords' shortfall of the
// circumference at the feed.
TEST(MachineTimeTest, ACircleInChords)
{
    Move start = feed_to(10, 0, 0, 600);
    Move circle;
    circle.kind = MoveKind::arc;
    circle.turn = ArcTurn::counterclockwise;
    circle.end = start.end;
    circle.centre_x = 0;
    circle.centre_y = 0;
    circle.feed = mm(600);
    const double both = seconds_of({ start, circle });
    const double circle_s = both - seconds_of({ start });
    const double circumference = 2 * std::numbers::pi * 10;
    EXPECT_GT(circle_s, circumference / 10 * 0.999);
    EXPECT_LT(circle_s, circumference / 10 + 0.05);
}

TEST(MachineTimeTest, ADwellStopsAndWaits)
{
    Move dwell;
    dwell.kind = MoveKind::dwell;
    dwell.dwell = mm(2);
    const double with = seconds_of({ feed_to(50, 0, 0, 600), dwell, feed_to(100, 0, 0, 600) });
    EXPECT_NEAR(with, 2 + 2 * 5.02, 1e-9);
    // Rapids at the model's rate.
    Move rapid;
    rapid.kind = MoveKind::rapid;
    rapid.end = ToolPoint{ 0, 0, mm(50) };
    EXPECT_NEAR(seconds_of({ rapid }), 3 + (1000.0 / 60) / 500, 1e-9);
}

} // namespace
} // namespace domino::testing
