// The moves of a program as G-code lines: the numbers in every locale, only
// the words that change, the feed modal, arcs and helices with their centre
// relative to their start, the limit; and small hand-made programs with
// arcs in both dialects read back by LinuxCNC's interpreter rs274 and by
// cncjs's gcode-toolpath (tests/export/gcode_check.py), the same arcs from
// both and their cutting time by their length.
#include "writers/gcode_text.h"

#include "export/test_support.h"
#include "support/case_name.h"
#include "toolpath/move_figures.h"
#include "toolpath/move_stream.h"
#include "writers/decimal_text.h"
#include "writers/gcode_program.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

using testing::CommaPunctuation;
using testing::write_text;

// --- Numbers ---------------------------------------------------------------------------

struct UnitsCase {
    const char* name;
    std::int64_t units;
    const char* text;
};

void PrintTo(const UnitsCase& c, std::ostream* out)
{
    *out << c.name;
}

class GcodeUnitsTextTest : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(GcodeUnitsTextTest, HasAtMostFourDecimalsAndNoExponentInAnyLocale)
{
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    const std::string text = gcode_units_text(GetParam().units);
    std::locale::global(previous);
    EXPECT_EQ(text, GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Numbers, GcodeUnitsTextTest,
    ::testing::Values(UnitsCase{ "zero", 0, "0" }, UnitsCase{ "whole", 50000, "5" },
                      UnitsCase{ "thousands_not_grouped", 1000000000, "100000" },
                      UnitsCase{ "four_decimals", 12345678, "1234.5678" },
                      UnitsCase{ "trailing_zeros_dropped", 1500, "0.15" },
                      UnitsCase{ "leading_zeros_kept", 50, "0.005" },
                      UnitsCase{ "negative", -714, "-0.0714" }, UnitsCase{ "negative_whole", -10000, "-1" },
                      UnitsCase{ "tenth_of_a_thousandth", 1, "0.0001" },
                      UnitsCase{ "beyond_ten_to_the_fifteen", 1000000000000001, "100000000000.0001" },
                      UnitsCase{ "largest", std::numeric_limits<std::int64_t>::max(), "922337203685477.5807" },
                      UnitsCase{ "lowest", std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808" }),
    testing::case_name<UnitsCase>);
// clang-format on

// --- Lines -----------------------------------------------------------------------------

// The lines `moves` print as, from X0 Y0 Z0 and no feed.
std::string lines_of(const std::vector<Move>& moves)
{
    std::string text;
    GcodeText printer(text, 1 << 20);
    for (const Move& move : moves)
        printer.move(move);
    return text;
}

Move motion(MoveKind kind, double x, double y, double z, double feed = 0)
{
    Move move;
    move.kind = kind;
    move.end = ToolPoint{ units_of(x), units_of(y), units_of(z) };
    move.feed = units_of(feed);
    return move;
}

Move arc(ArcTurn turn, double x, double y, double z, double centre_x, double centre_y, double feed)
{
    Move move = motion(MoveKind::arc, x, y, z, feed);
    move.turn = turn;
    move.centre_x = units_of(centre_x);
    move.centre_y = units_of(centre_y);
    return move;
}

Move without_motion(MoveKind kind, double value = 0)
{
    Move move;
    move.kind = kind;
    move.dwell = kind == MoveKind::dwell ? units_of(value) : 0;
    move.spindle = kind == MoveKind::spindle_on ? units_of(value) : 0;
    return move;
}

TEST(GcodeTextTest, WritesOnlyTheWordsThatChangeAndTheFeedWhereItChanges)
{
    const std::vector<Move> moves{
        motion(MoveKind::rapid, 0, 0, 5),           without_motion(MoveKind::spindle_on, 12000.5),
        without_motion(MoveKind::dwell, 1.25),      motion(MoveKind::rapid, 1, -2.5, 5),
        motion(MoveKind::feed, 1, -2.5, -0.1, 100), motion(MoveKind::feed, 3, -2.5, -0.1, 300),
        motion(MoveKind::feed, 3, 4, -0.1, 300),    motion(MoveKind::feed, 3, 4, -0.2, 100),
        motion(MoveKind::feed, 3, 4, -0.2, 100), // goes nowhere: says its height
        motion(MoveKind::rapid, 3, 4, 5),           motion(MoveKind::rapid, 3, 4, 5),
        without_motion(MoveKind::spindle_off),
    };
    EXPECT_EQ(lines_of(moves), "G0 Z5\nM3 S12000.5\nG4 P1.25\nG0 X1 Y-2.5\nG1 Z-0.1 F100\nG1 X3 F300\nG1 Y4\n"
                               "G1 Z-0.2 F100\nG1 Z-0.2\nG0 Z5\nG0 Z5\nM5\n");
}

TEST(GcodeTextTest, WritesArcsWithTheirEndAndTheirCentreFromTheirStart)
{
    const std::vector<Move> moves{
        motion(MoveKind::rapid, 10, 0, 5),
        motion(MoveKind::feed, 10, 0, -1, 100),
        arc(ArcTurn::counterclockwise, 0, 10, -1, 0, 0, 300),
        arc(ArcTurn::clockwise, 10, 0, -2, 0, 0, 300),          // a helix: its Z
        arc(ArcTurn::clockwise, 10, 0, -2, 5, 0, 300),          // a whole circle: X and Y all the same
        arc(ArcTurn::counterclockwise, 10, 0, -3, 5, 0, 120.5), // a whole turn down
        arc(ArcTurn::counterclockwise, 14.0625, 4.0625, -3, 10, 4.0625, 120.5),
    };
    EXPECT_EQ(lines_of(moves), "G0 X10 Z5\nG1 Z-1 F100\nG3 X0 Y10 I-10 J0 F300\nG2 X10 Y0 Z-2 I0 J-10\n"
                               "G2 X10 Y0 I-5 J0\nG3 X10 Y0 Z-3 I-5 J0 F120.5\nG3 X14.0625 Y4.0625 I0 J4.0625\n");
}

TEST(GcodeTextTest, IsTheSameInALocaleWithADecimalComma)
{
    const std::vector<Move> moves{ motion(MoveKind::rapid, 1234.5, -0.0625, 5),
                                   arc(ArcTurn::clockwise, 1234.5, -0.0625, 5, 1000.25, 0, 1234.5) };
    const std::string plain = lines_of(moves);
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    const std::string comma = lines_of(moves);
    std::locale::global(previous);
    EXPECT_EQ(plain, "G0 X1234.5 Y-0.0625 Z5\nG2 X1234.5 Y-0.0625 I-234.25 J0.0625 F1234.5\n");
    EXPECT_EQ(comma, plain);
}

TEST(GcodeTextTest, StopsAtItsLimitAndGivesTheTextUp)
{
    const std::vector<Move> moves{ motion(MoveKind::rapid, 0, 0, 5), motion(MoveKind::rapid, 1, 2, 5) };
    const std::string whole = "(kept)\nG21\n" + lines_of(moves);
    for (const std::size_t limit : { whole.size() - 7, whole.size() - 8 }) {
        SCOPED_TRACE(limit);
        std::string text = "(kept)\n";
        GcodeText printer(text, limit);
        printer.command("G21");
        for (const Move& move : moves)
            printer.move(move);
        const bool fits = limit == whole.size() - 7;
        EXPECT_EQ(printer.full(), !fits);
        EXPECT_EQ(text, fits ? whole : std::string());
        EXPECT_EQ(printer.bytes(), fits ? whole.size() - 7 : 0u);
        EXPECT_EQ(printer.lines(), fits ? 3u : 2u);
    }
}

// --- Repeated layers --------------------------------------------------------------------

// A layer at Z-0.2 after one at Z-0.1, as a producer makes it from where
// the layer before ended (X6 Y3): back to its start at the layer before's
// height, down, a cut, a lift to the retract height, over and down again,
// an arc to where it began.
std::vector<Move> second_layer()
{
    return { motion(MoveKind::feed, 1, 1, -0.1, 300),
             motion(MoveKind::feed, 1, 1, -0.2, 100),
             motion(MoveKind::feed, 4, 1, -0.2, 300),
             motion(MoveKind::rapid, 4, 1, 0.5),
             motion(MoveKind::rapid, 4, 3, 0.5),
             motion(MoveKind::feed, 4, 3, -0.2, 100),
             arc(ArcTurn::clockwise, 6, 3, -0.2, 5, 3, 300) };
}

struct RepeatCase {
    const char* name;
    std::vector<Move> before; // from X0 Y0 Z0, up to the layer
    ToolUnits new_z;
    ToolUnits new_previous_z;
};

void PrintTo(const RepeatCase& c, std::ostream* out)
{
    *out << c.name;
}

class GcodeRepeatTest : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(GcodeRepeatTest, ARepeatedLayerReadsAsItsMovesWouldOneByOne)
{
    const RepeatCase& c = GetParam();
    const std::vector<Move> layer = second_layer();
    const LayerRepeat repeat{ &layer, units_of(-0.2), units_of(-0.1), c.new_z, c.new_previous_z };
    std::string copied;
    GcodeText printer(copied, 1 << 20);
    std::vector<Move> expanded;
    for (const Move& move : c.before) {
        printer.move(move);
        expanded.push_back(move);
    }
    printer.layer_begins(repeat.z);
    for (const Move& move : layer) {
        printer.move(move);
        expanded.push_back(move);
    }
    printer.repeat_layer(repeat);
    for (const Move& move : layer)
        expanded.push_back(repeated_move(move, repeat));
    // Once more, from where the repeat ended.
    LayerRepeat again = repeat;
    again.new_previous_z = repeat.new_z;
    again.new_z = repeat.new_z - 1000;
    printer.repeat_layer(again);
    for (const Move& move : layer)
        expanded.push_back(repeated_move(move, again));
    EXPECT_EQ(copied, lines_of(expanded));
    EXPECT_EQ(printer.lines(), expanded.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Layers, GcodeRepeatTest,
    ::testing::Values(
        // The layer before ends where this one's back path begins, at the
        // feed this one ends with: copied.
        RepeatCase{ "after_the_layer_it_repeats",
                    { motion(MoveKind::rapid, 1, 1, 0.5), motion(MoveKind::feed, 1, 1, -0.1, 100),
                      motion(MoveKind::feed, 6, 1, -0.1, 300), motion(MoveKind::feed, 6, 3, -0.1, 300) },
                    units_of(-0.3), units_of(-0.2) },
        // Printed move by move: the head is not where the layer began.
        RepeatCase{ "from_elsewhere",
                    { motion(MoveKind::rapid, 1, 1, 0.5), motion(MoveKind::feed, 1, 1, -0.1, 100),
                      motion(MoveKind::feed, 6, 1, -0.1, 300) },
                    units_of(-0.3), units_of(-0.2) },
        // Printed move by move: the feed it began with differs.
        RepeatCase{ "another_feed", { motion(MoveKind::rapid, 6, 3, 0.5), motion(MoveKind::feed, 6, 3, -0.1, 100) },
                    units_of(-0.3), units_of(-0.2) },
        // Printed move by move: the new height is not below the top face.
        RepeatCase{ "above_the_top_face",
                    { motion(MoveKind::rapid, 1, 1, 0.5), motion(MoveKind::feed, 1, 1, -0.1, 100),
                      motion(MoveKind::feed, 6, 1, -0.1, 300), motion(MoveKind::feed, 6, 3, -0.1, 300) },
                    units_of(0.5), units_of(-0.2) }),
    testing::case_name<RepeatCase>);
// clang-format on

// --- Read back by the interpreters -------------------------------------------------------

// A program of hand-made arcs in `dialect`: a comment block with the
// figures measured on its moves, the dialect's preamble, the moves (quarter
// arcs both ways, helices, whole circles, an arc about a centre off both
// axes), its end.
std::string arc_program(GcodeDialect dialect)
{
    std::string moves_text;
    GcodeText text(moves_text, 1 << 20);
    for (const std::string_view line : gcode_preamble(dialect))
        text.command(line);
    MoveFigures figures;
    MoveTee tee(text, figures);
    MoveStream stream(tee);
    GcodeSettings settings;
    stream.begin_program(settings);
    const auto at = [](double x, double y, double z) { return ToolPoint{ units_of(x), units_of(y), units_of(z) }; };
    const ToolUnits feed = units_of(300);
    stream.rapid_to_xy(units_of(10), 0);
    stream.rapid_to_z(units_of(0.5));
    stream.feed_to(at(10, 0, -0.5), units_of(100));
    stream.arc_to(at(0, 10, -0.5), 0, 0, ArcTurn::counterclockwise, feed);
    stream.arc_to(at(10, 0, -1), 0, 0, ArcTurn::clockwise, feed);
    stream.arc_to(at(10, 0, -1), units_of(5), 0, ArcTurn::clockwise, feed);
    stream.arc_to(at(10, 0, -1.5), units_of(5), 0, ArcTurn::counterclockwise, units_of(150));
    // About X7 Y4 (radius 5): from X10 Y0 to X2 Y4, then on to X11 Y7.
    stream.arc_to(at(2, 4, -1.5), units_of(7), units_of(4), ArcTurn::counterclockwise, feed);
    stream.arc_to(at(11, 7, -2), units_of(7), units_of(4), ArcTurn::clockwise, feed);
    stream.end_program(settings);
    text.command(gcode_end(dialect));
    const std::string block = "(hand-made arcs)\n(rapid travel " + fixed_decimals(figures.rapid_mm(), 1).value_or("?") +
                              " mm)\n(estimated cutting time " +
                              std::to_string(std::llround(figures.cutting_minutes() * 60)) +
                              " s, rapids not counted)\n";
    return block + moves_text;
}

class GcodeArcReadBackTest : public testing::TempDirTest {};

TEST_F(GcodeArcReadBackTest, BothReadersGiveTheSameArcsInBothDialects)
{
    const std::string grbl = arc_program(GcodeDialect::grbl);
    EXPECT_NE(grbl.find("\nG3 X0 Y10 I-10 J0 F300\n"), std::string::npos);
    EXPECT_NE(grbl.find("\nG2 X11 Y7 Z-2 I5 J0\n"), std::string::npos);
    write_text("arcs.nc", grbl);
    write_text("arcs.ngc", arc_program(GcodeDialect::linuxcnc));
    testing::expect_programs_read_back(".");
}

} // namespace
} // namespace domino
