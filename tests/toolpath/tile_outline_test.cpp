// The outline program, checked on its moves: every cut at the cutter's
// radius outside the tile, the full depth along the whole loop except over
// the tabs, each tab the width and height asked for, the milling direction,
// no rapid at or below the top face and no descent into the stock steeper
// than the ramp angle; and the whole program's frame (spindle, tiles in the
// set's order) and its refusals.
#include "toolpath/tile_outline.h"

#include "support/case_name.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

constexpr double pi = std::numbers::pi;

struct Sample {
    double x = 0;
    double y = 0;
    double z = 0;
};

double mm(ToolUnits units)
{
    return value_of_units(units);
}

// Points along a feed line or an arc, no farther apart than `spacing`.
void sample_move(const ToolPoint& from, const Move& m, double spacing, std::vector<Sample>& out)
{
    const double fx = mm(from.x), fy = mm(from.y), fz = mm(from.z);
    const double tx = mm(m.end.x), ty = mm(m.end.y), tz = mm(m.end.z);
    if (m.kind == MoveKind::arc) {
        const double cx = mm(m.centre_x), cy = mm(m.centre_y);
        const double radius = std::hypot(fx - cx, fy - cy);
        const double a0 = std::atan2(fy - cy, fx - cx);
        double sweep = std::atan2(ty - cy, tx - cx) - a0;
        if (m.turn == ArcTurn::clockwise) {
            while (sweep >= 0)
                sweep -= 2 * pi;
        } else {
            while (sweep <= 0)
                sweep += 2 * pi;
        }
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) * radius / spacing)));
        for (int i = 1; i <= n; ++i) {
            const double share = static_cast<double>(i) / n;
            const double a = a0 + sweep * share;
            out.push_back(Sample{ cx + radius * std::cos(a), cy + radius * std::sin(a), fz + (tz - fz) * share });
        }
        return;
    }
    const double length = std::hypot(tx - fx, ty - fy);
    const int n = std::max(1, static_cast<int>(std::ceil(length / spacing)));
    for (int i = 1; i <= n; ++i) {
        const double share = static_cast<double>(i) / n;
        out.push_back(Sample{ fx + (tx - fx) * share, fy + (ty - fy) * share, fz + (tz - fz) * share });
    }
}

// The horizontal length of a move.
double horizontal_length(const ToolPoint& from, const Move& m)
{
    if (m.kind != MoveKind::arc)
        return std::hypot(mm(m.end.x - from.x), mm(m.end.y - from.y));
    std::vector<Sample> points;
    sample_move(from, m, 0.001, points);
    double length = 0;
    double x = mm(from.x), y = mm(from.y);
    for (const Sample& p : points) {
        length += std::hypot(p.x - x, p.y - y);
        x = p.x;
        y = p.y;
    }
    return length;
}

// The tile of a case: its rectangle on the board and its loop at radius r.
struct Rect {
    double x0, y0, x1, y1;
};

double distance_to(const Rect& r, double x, double y)
{
    const double dx = std::max({ r.x0 - x, 0.0, x - r.x1 });
    const double dy = std::max({ r.y0 - y, 0.0, y - r.y1 });
    if (dx == 0 && dy == 0) // inside: minus the distance to the nearest side
        return -std::min({ x - r.x0, r.x1 - x, y - r.y0, r.y1 - y });
    return std::hypot(dx, dy);
}

// Where a point near the loop lies on it, clockwise from the lower end of
// the left side (the tile's own order of places).
double loop_place(const Rect& t, double radius, double x, double y)
{
    const double w = t.x1 - t.x0, h = t.y1 - t.y0, q = pi / 2 * radius;
    const auto angle_from = [](double from, double a) {
        double d = from - a; // clockwise sweep
        while (d < 0)
            d += 2 * pi;
        while (d >= 2 * pi)
            d -= 2 * pi;
        return d;
    };
    if (x <= t.x0 && y >= t.y0 && y <= t.y1)
        return y - t.y0;
    if (x <= t.x0 && y > t.y1)
        return h + radius * angle_from(pi, std::atan2(y - t.y1, x - t.x0));
    if (y >= t.y1 && x >= t.x0 && x <= t.x1)
        return h + q + (x - t.x0);
    if (x > t.x1 && y > t.y1)
        return h + q + w + radius * angle_from(pi / 2, std::atan2(y - t.y1, x - t.x1));
    if (x >= t.x1 && y >= t.y0 && y <= t.y1)
        return h + 2 * q + w + (t.y1 - y);
    if (x > t.x1 && y < t.y0)
        return 2 * h + 2 * q + w + radius * angle_from(0, std::atan2(y - t.y0, x - t.x1));
    if (y <= t.y0 && x >= t.x0 && x <= t.x1)
        return 2 * h + 3 * q + w + (t.x1 - x);
    return 2 * h + 3 * q + 2 * w + radius * angle_from(-pi / 2, std::atan2(y - t.y0, x - t.x0));
}

// A tab's centre on the loop.
double tab_place(const Rect& t, double radius, const TileTab& tab)
{
    switch (tab.side) {
    case OutlineSide::left:
        return loop_place(t, radius, t.x0 - radius, t.y0 + tab.centre_mm);
    case OutlineSide::right:
        return loop_place(t, radius, t.x1 + radius, t.y0 + tab.centre_mm);
    case OutlineSide::top:
        return loop_place(t, radius, t.x0 + tab.centre_mm, t.y1 + radius);
    case OutlineSide::bottom:
        return loop_place(t, radius, t.x0 + tab.centre_mm, t.y0 - radius);
    }
    return 0;
}

struct OutlineCase {
    const char* name;
    double width;
    double height;
    OutlineSettings settings;
};

void PrintTo(const OutlineCase& c, std::ostream* out)
{
    *out << c.name;
}

OutlineSettings settings_of(double cutter, int tabs, bool climb, double step_down, double stock = 10)
{
    OutlineSettings s;
    s.cutter_mm = cutter;
    s.tabs = tabs;
    s.climb = climb;
    s.step_down_mm = step_down;
    s.stock_mm = stock;
    return s;
}

class TileOutlineTest : public ::testing::TestWithParam<OutlineCase> {
protected:
    // The corner is off the grid of whole millimetres on purpose.
    static constexpr DesignPoint corner{ 7.25, 13.5 };
};

TEST_P(TileOutlineTest, CutsAroundTheTileToFullDepthExceptAtItsTabs)
{
    const OutlineCase& c = GetParam();
    const OutlineSettings& s = c.settings;
    MoveRecorder recorder;
    ASSERT_TRUE(mill_tile_outline(corner, c.width, c.height, s, recorder));
    const std::vector<Move>& moves = recorder.moves;
    ASSERT_FALSE(moves.empty());
    const Rect tile{ corner.x_mm, corner.y_mm, corner.x_mm + c.width, corner.y_mm + c.height };
    const double radius = s.cutter_mm / 2;
    const OutlineDepths depths = outline_depths(s);
    const double full = -depths.full_mm;
    const double tab_top = -depths.tab_top_mm;
    const double slope = std::tan(s.ramp_angle_deg * pi / 180);
    const double loop_length = 2 * (c.width + c.height) + 2 * pi * radius;

    // The first move is a rapid at the safe Z, the last one up to it.
    ASSERT_EQ(moves.front().kind, MoveKind::rapid);
    EXPECT_EQ(moves.front().end.z, *tool_units(s.safe_z_mm));
    EXPECT_EQ(moves.back().kind, MoveKind::rapid);
    EXPECT_EQ(moves.back().end.z, *tool_units(s.safe_z_mm));

    // Bins of the loop: the deepest cut through each.
    const auto bins = static_cast<std::size_t>(std::ceil(loop_length / 0.02));
    const double bin = loop_length / static_cast<double>(bins);
    std::vector<double> deepest(bins, 0);
    double lowest = 0;
    ToolPoint at = moves.front().end;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const Move& m = moves[i];
        if (m.kind == MoveKind::rapid) {
            EXPECT_GT(at.z, 0) << "a rapid from at or below the top face, move " << i;
            EXPECT_GT(m.end.z, 0) << "a rapid to at or below the top face, move " << i;
            at = m.end;
            continue;
        }
        ASSERT_TRUE(m.kind == MoveKind::feed || m.kind == MoveKind::arc) << i;
        // A descent into the stock is a ramp no steeper than the angle.
        const double drop = std::min(mm(at.z), 0.0) - mm(m.end.z);
        if (drop > 0) {
            EXPECT_GE(horizontal_length(at, m) * slope, drop - 0.0002) << "a plunge, move " << i;
        }
        std::vector<Sample> points;
        sample_move(at, m, bin / 2, points);
        for (const Sample& p : points) {
            ASSERT_NEAR(distance_to(tile, p.x, p.y), radius, 0.001) << "off the loop, move " << i;
            lowest = std::min(lowest, p.z);
            const double place = loop_place(tile, radius, p.x, p.y);
            const auto b = std::min(bins - 1, static_cast<std::size_t>(place / bin));
            deepest[b] = std::min(deepest[b], p.z);
        }
        at = m.end;
    }
    EXPECT_NEAR(lowest, full, 1e-4);

    // Over each tab the cut stays at the tabs' top; its lifted stretch is
    // the tab and the cutter long, so the tab is its width at the middle of
    // the cut.
    const std::vector<TileTab> tabs = tile_tabs(c.width, c.height, s.tabs, s.tab_width_mm);
    ASSERT_EQ(tabs.size(), static_cast<std::size_t>(s.tabs));
    const double half = (s.tab_width_mm + s.cutter_mm) / 2;
    std::vector<bool> in_tab(bins, false);
    for (const TileTab& tab : tabs) {
        const double centre = tab_place(tile, radius, tab);
        double over_tab = 0;               // the deepest cut inside the stretch
        double over_tab_shallowest = full; // and the shallowest: the tab's top is flat
        double first_full = 0, last_full = 0;
        bool seen_first = false;
        for (std::size_t b = 0; b < bins; ++b) {
            const double place = (static_cast<double>(b) + 0.5) * bin;
            const double along = place - centre;
            if (std::fabs(along) < half + 2 * bin)
                in_tab[b] = true;
            if (std::fabs(along) < half - bin) {
                over_tab = std::min(over_tab, deepest[b]);
                over_tab_shallowest = std::max(over_tab_shallowest, deepest[b]);
            }
            if (std::fabs(along) < half + 1 && deepest[b] <= full + 1e-4) {
                if (along < 0)
                    first_full = along;
                else if (!seen_first) {
                    last_full = along;
                    seen_first = true;
                }
            }
        }
        EXPECT_NEAR(over_tab, tab_top, 1e-4) << "tab at " << tab.centre_mm;
        EXPECT_NEAR(over_tab_shallowest, tab_top, 1e-4) << "tab at " << tab.centre_mm;
        EXPECT_NEAR(-first_full, half, 2 * bin) << "tab at " << tab.centre_mm;
        EXPECT_NEAR(last_full, half, 2 * bin) << "tab at " << tab.centre_mm;
    }
    // Everywhere else the full depth.
    for (std::size_t b = 0; b < bins; ++b) {
        if (!in_tab[b]) {
            ASSERT_LE(deepest[b], full + 1e-4) << "not cut through at place " << static_cast<double>(b) * bin;
        }
    }

    // The last cut at the full depth goes round in the milling direction.
    const Move* last_arc = nullptr;
    for (const Move& m : moves) {
        if (m.kind == MoveKind::arc && mm(m.end.z) <= full + 1e-4)
            last_arc = &m;
    }
    ASSERT_NE(last_arc, nullptr);
    EXPECT_EQ(last_arc->turn, s.climb ? ArcTurn::clockwise : ArcTurn::counterclockwise);
}

INSTANTIATE_TEST_SUITE_P(Tiles, TileOutlineTest,
                         ::testing::Values(OutlineCase{ "StandingFourTabsClimb", 20, 40, settings_of(3, 4, true, 0) },
                                           OutlineCase{ "LyingThreeTabsConventional", 30, 15,
                                                        settings_of(2, 3, false, 1.5) },
                                           OutlineCase{ "NoTabs", 20, 40, settings_of(3, 0, true, 2.5) },
                                           OutlineCase{ "OneTabThinBoard", 15, 30, settings_of(1, 1, true, 0, 1.5) },
                                           OutlineCase{ "EightTabsFineCutter", 20, 40, settings_of(0.5, 8, true, 1) }),
                         case_name<OutlineCase>);

TEST(TileOutlineTest, RefusesTabsAsHighAsTheBoardOrCrowded)
{
    SheetLayout layout;
    layout.tile_width_mm = 20;
    layout.tile_height_mm = 40;
    layout.corners = { { 5, 5 } };
    OutlineSettings s = settings_of(3, 4, true, 0, 1);
    s.tab_height_mm = 1;
    const std::optional<std::string> high = outline_refusal(layout, s);
    ASSERT_TRUE(high);
    EXPECT_TRUE(high->starts_with("--tab-height 1: ")) << *high;
    MoveRecorder recorder;
    EXPECT_EQ(mill_outlines(layout, s, recorder), std::nullopt);
    EXPECT_FALSE(mill_tile_outline({ 5, 5 }, 20, 40, s, recorder));
    EXPECT_TRUE(recorder.moves.empty());

    s = settings_of(6, 8, true, 0);
    s.tab_width_mm = 4;
    EXPECT_TRUE(outline_refusal(layout, s));
    s.tabs = 0;
    EXPECT_FALSE(outline_refusal(layout, s));
}

TEST(OutlineProgramTest, SpindleThenEveryTileInTheSetsOrder)
{
    const auto laid = lay_out_sheet({ 200, 200 }, 5, 20, 40, 28);
    ASSERT_TRUE(std::holds_alternative<SheetLayout>(laid));
    const SheetLayout& layout = std::get<SheetLayout>(laid);
    const OutlineSettings s = settings_of(3, 4, true, 0);
    MoveRecorder recorder;
    const std::optional<std::uint64_t> count = mill_outlines(layout, s, recorder);
    ASSERT_TRUE(count);
    const std::vector<Move>& moves = recorder.moves;
    EXPECT_EQ(*count, moves.size());
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(moves[0].kind, MoveKind::rapid);
    EXPECT_EQ(moves[0].end, (ToolPoint{ 0, 0, *tool_units(s.safe_z_mm) }));
    EXPECT_EQ(moves[1].kind, MoveKind::spindle_on);
    EXPECT_EQ(moves[1].spindle, *tool_units(s.spindle_rpm));
    EXPECT_EQ(moves[2].kind, MoveKind::dwell);
    EXPECT_EQ(moves.back().kind, MoveKind::spindle_off);

    // Each tile's cut is the one mill_tile_outline makes, in turn.
    std::vector<Move> expected(moves.begin(), moves.begin() + 3);
    for (const DesignPoint& corner : layout.corners) {
        MoveRecorder tile;
        ASSERT_TRUE(mill_tile_outline(corner, 20, 40, s, tile));
        expected.insert(expected.end(), tile.moves.begin(), tile.moves.end());
    }
    expected.push_back(moves.back());
    EXPECT_EQ(moves, expected);
}

TEST(OutlineProgramTest, NoSpindleMovesWithoutASpindleSpeed)
{
    SheetLayout layout;
    layout.tile_width_mm = 20;
    layout.tile_height_mm = 40;
    layout.corners = { { 5, 5 } };
    OutlineSettings s = settings_of(3, 2, true, 0);
    s.spindle_rpm = 0;
    MoveRecorder recorder;
    ASSERT_TRUE(mill_outlines(layout, s, recorder));
    for (const Move& m : recorder.moves) {
        EXPECT_NE(m.kind, MoveKind::spindle_on);
        EXPECT_NE(m.kind, MoveKind::spindle_off);
        EXPECT_NE(m.kind, MoveKind::dwell);
    }
}

} // namespace
} // namespace domino::testing
