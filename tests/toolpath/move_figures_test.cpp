// The figures measured on moves: rapids by their length from X0 Y0 Z0, feed
// lines and arcs (helices too) by their length over their feed, dwells and
// the spindle not counted; a small hand-made program with figures worked
// out here.
#include "toolpath/move_figures.h"

#include "toolpath/move_stream.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

constexpr double pi = std::numbers::pi;

// An arc as a producer makes it, in mm.
Move arc_to(double x, double y, double z, double centre_x, double centre_y, ArcTurn turn)
{
    Move move;
    move.kind = MoveKind::arc;
    move.turn = turn;
    move.end = ToolPoint{ units_of(x), units_of(y), units_of(z) };
    move.centre_x = units_of(centre_x);
    move.centre_y = units_of(centre_y);
    move.feed = units_of(100);
    return move;
}

struct ArcCase {
    const char* name;
    Move arc;
    double length_mm;
};

TEST(ArcLengthTest, IsTheTurnAtTheRadiusWithTheRiseOfAHelix)
{
    // Every arc starts at X10 Y0 Z0 about X0 Y0 unless it says otherwise.
    const ToolPoint start{ units_of(10), 0, 0 };
    const ArcCase cases[] = {
        { "quarter_counter_clockwise", arc_to(0, 10, 0, 0, 0, ArcTurn::counterclockwise), 5 * pi },
        { "three_quarters_clockwise", arc_to(0, 10, 0, 0, 0, ArcTurn::clockwise), 15 * pi },
        { "half", arc_to(-10, 0, 0, 0, 0, ArcTurn::clockwise), 10 * pi },
        { "whole_circle", arc_to(10, 0, 0, 0, 0, ArcTurn::clockwise), 20 * pi },
        { "whole_circle_counter_clockwise", arc_to(10, 0, 0, 0, 0, ArcTurn::counterclockwise), 20 * pi },
        // One turn about X5 Y0 (radius 5) going down 2 mm: the unrolled
        // helix is a right triangle.
        { "helix_one_turn", arc_to(10, 0, -2, 5, 0, ArcTurn::counterclockwise), std::hypot(10 * pi, 2) },
        { "helix_quarter", arc_to(0, 10, -1, 0, 0, ArcTurn::counterclockwise), std::hypot(5 * pi, 1) },
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(arc_length_mm(start, c.arc), c.length_mm, 1e-9);
    }
}

TEST(MoveFiguresTest, MeasuresAHandMadeProgram)
{
    MoveFigures figures;
    MoveStream stream(figures);
    GcodeSettings settings;
    settings.safe_z_mm = 5;
    settings.spindle_rpm = 10000;
    settings.dwell_s = 30;                        // half a minute that no figure counts
    stream.begin_program(settings);               // rapid 5 up
    stream.rapid_to_xy(units_of(3), units_of(4)); // rapid 5 over
    stream.rapid_to_z(units_of(1));               // rapid 4 down
    stream.feed_to(ToolPoint{ units_of(3), units_of(4), units_of(-1) }, units_of(100));  // 2 mm at 100: 0.02 min
    stream.feed_to(ToolPoint{ units_of(3), units_of(34), units_of(-1) }, units_of(300)); // 30 mm at 300: 0.1 min
    // Half a circle of radius 15 about X3 Y19 at 100 mm/min: 15 pi mm.
    stream.arc_to(ToolPoint{ units_of(3), units_of(4), units_of(-1) }, units_of(3), units_of(19),
                  ArcTurn::counterclockwise, units_of(100));
    stream.feed_to(ToolPoint{ units_of(3), units_of(4), units_of(-2) }, 0); // no feed: no time it could name
    stream.end_program(settings);                                           // rapid 7 up
    EXPECT_NEAR(figures.rapid_mm(), 5 + 5 + 4 + 7, 1e-12);
    EXPECT_NEAR(figures.cutting_minutes(), 0.02 + 0.1 + 15 * pi / 100, 1e-12);
    // The lift, the spindle and its dwell, two travels, four cuts, the lift
    // and the spindle's stop.
    EXPECT_EQ(figures.moves(), 11u);
}

TEST(MoveFiguresTest, ARepeatedLayerMeasuresAsItsMovesOneByOne)
{
    // A layer at Z-0.2 after one at Z-0.1: back at the layer before's
    // height, down, a cut, a lift and a travel, down again, an arc.
    const auto at = [](double x, double y, double z) { return ToolPoint{ units_of(x), units_of(y), units_of(z) }; };
    MoveRecorder made;
    MoveStream stream(made);
    stream.rapid_to(at(6, 3, 0.5));
    stream.feed_to(at(6, 3, -0.1), units_of(100));
    stream.feed_to(at(1, 1, -0.1), units_of(300));
    std::vector<Move> layer;
    stream.layer_begins(units_of(-0.2), layer);
    stream.feed_to(at(1, 1, -0.2), units_of(100));
    stream.feed_to(at(4, 1, -0.2), units_of(300));
    stream.rapid_to(at(4, 1, 0.5));
    stream.rapid_to(at(4, 3, 0.5));
    stream.feed_to(at(4, 3, -0.2), units_of(100));
    stream.arc_to(at(6, 3, -0.2), units_of(5), units_of(3), ArcTurn::clockwise, units_of(300));
    stream.feed_to(at(1, 1, -0.2), units_of(300));
    stream.keep_no_layer();
    MoveFigures repeated;
    MoveFigures one_by_one;
    for (const Move& move : made.moves) {
        repeated.move(move);
        one_by_one.move(move);
    }
    for (int k = 3; k <= 9; ++k) {
        const LayerRepeat repeat{ &layer, units_of(-0.2), units_of(-0.1), -1000 * k, -1000 * (k - 1) };
        repeated.repeat_layer(repeat);
        for (const Move& move : layer)
            one_by_one.move(repeated_move(move, repeat));
    }
    EXPECT_NEAR(repeated.rapid_mm(), one_by_one.rapid_mm(), 1e-9);
    EXPECT_NEAR(repeated.cutting_minutes(), one_by_one.cutting_minutes(), 1e-9);
    EXPECT_EQ(repeated.moves(), one_by_one.moves());
    EXPECT_GT(repeated.rapid_mm(), 9 * 0.7) << "every lift measured at its own depth";
}

} // namespace
} // namespace domino
