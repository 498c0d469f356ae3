// The template's route as moves: on the small lopsided picture, the moves of
// the element milled first written out, every element's moves marked with
// its number and the travels between them with none, the milling order
// beside the element file's, nothing that goes nowhere, and no move at all
// where the picture's coordinates cannot be written.
#include "toolpath/template_route.h"

#include "toolpath/move_stream.h"
#include "toolpath/small_plots.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

using testing::small_plots;

// Pips 0.3 mm deep and the separator 0.2 mm in layers of 0.1 mm, the
// factory feeds, heights, spindle and dwell.
GcodeSettings small_settings()
{
    GcodeSettings settings;
    settings.toolpath = GcodeToolpath::template_path;
    settings.origin = GcodeOrigin::lower_left;
    settings.depth_mm = 0.3;
    settings.separator_depth_mm = 0.2;
    settings.step_down_mm = 0.1;
    return usable_gcode_settings(settings, 0.5);
}

const RoutePicture standing{ 0.5, 6, 4, false };

Move motion(MoveKind kind, ToolUnits x, ToolUnits y, ToolUnits z, ToolUnits feed, int element)
{
    Move move;
    move.kind = kind;
    move.end = ToolPoint{ x, y, z };
    move.feed = feed;
    move.element = element;
    return move;
}

Move rapid(ToolUnits x, ToolUnits y, ToolUnits z, int element)
{
    return motion(MoveKind::rapid, x, y, z, 0, element);
}

Move feed(ToolUnits x, ToolUnits y, ToolUnits z, ToolUnits rate, int element)
{
    return motion(MoveKind::feed, x, y, z, rate, element);
}

TEST(TemplateRouteTest, StreamsTheProgramsMovesElementByElement)
{
    const TemplateRoute route(small_plots(), standing, small_settings());
    ASSERT_TRUE(route.writable());
    MoveRecorder recorder;
    EXPECT_EQ(route.mill(recorder), (std::vector<int>{ 2, 1, 3 }));
    const std::vector<Move>& moves = recorder.moves;
    // The start, then the separator along row 3 (Y 0.25 mm): cut, back
    // along it at its depth, cut again deeper; the lift to pip 1.
    Move spindle;
    spindle.kind = MoveKind::spindle_on;
    spindle.spindle = 100000000;
    Move dwell;
    dwell.kind = MoveKind::dwell;
    dwell.dwell = 20000;
    const std::vector<Move> first{
        rapid(0, 0, 50000, -1),
        spindle,
        dwell,
        rapid(2500, 2500, 50000, 2),
        rapid(2500, 2500, 5000, 2),
        feed(2500, 2500, -1000, 1000000, 2),
        feed(27500, 2500, -1000, 3000000, 2),
        feed(2500, 2500, -1000, 3000000, 2),
        feed(2500, 2500, -2000, 1000000, 2),
        feed(27500, 2500, -2000, 3000000, 2),
        rapid(27500, 2500, 50000, -1),
    };
    ASSERT_GT(moves.size(), first.size());
    EXPECT_EQ(std::vector<Move>(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
    Move spindle_off;
    spindle_off.kind = MoveKind::spindle_off;
    EXPECT_EQ(moves.back(), spindle_off);
    EXPECT_EQ(moves[moves.size() - 2], rapid(27500, 17500, 50000, -1)) << "up over pip 3, the last cut";
    EXPECT_GE(route.expected_moves(), moves.size());
}

// The elements in the order their moves come, each once.
std::vector<int> elements_of(const std::vector<Move>& moves)
{
    std::vector<int> elements;
    for (const Move& move : moves) {
        if (move.element >= 0 && (elements.empty() || elements.back() != move.element))
            elements.push_back(move.element);
    }
    return elements;
}

TEST(TemplateRouteTest, EveryMoveBelowTheTopFaceMillsOneElementAndGoesSomewhere)
{
    const TemplateRoute route(small_plots(), standing, small_settings());
    MoveRecorder recorder;
    const std::vector<int> order = route.mill(recorder);
    EXPECT_EQ(elements_of(recorder.moves), order);
    ToolPoint at{};
    for (const Move& move : recorder.moves) {
        if (move.kind != MoveKind::rapid && move.kind != MoveKind::feed)
            continue;
        EXPECT_FALSE(move.end == at) << "a move to where the head is";
        if (move.end.z < 0) {
            EXPECT_GE(move.element, 0) << "a move below the top face outside an element";
        }
        at = move.end;
    }
}

TEST(TemplateRouteTest, TheElementFilesOrderMillsByNumber)
{
    const TemplateRoute route(small_plots(), standing, small_settings());
    MoveRecorder recorder;
    route.mill_in_file_order(recorder);
    EXPECT_EQ(elements_of(recorder.moves), (std::vector<int>{ 1, 2, 3 }));
}

TEST(TemplateRouteTest, LyingTurnsThePathAsTheOneBitFileIsTurned)
{
    // Lying, pip 1's longest run (standing row 1) is file column 1, X 0.75
    // mm: its start, at Y 0.75 mm, is the nearest to X0 Y0.
    const TemplateRoute route(small_plots(), RoutePicture{ 0.5, 4, 6, true }, small_settings());
    MoveRecorder recorder;
    EXPECT_EQ(route.mill(recorder), (std::vector<int>{ 1, 2, 3 }));
    ASSERT_GT(recorder.moves.size(), 3u);
    EXPECT_EQ(recorder.moves[3], rapid(7500, 7500, 50000, 1));
}

TEST(TemplateRouteTest, MakesNoMoveWhereThePictureCannotBeWritten)
{
    for (const double head_mm : { 0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), 1e12 }) {
        SCOPED_TRACE(head_mm);
        const TemplateRoute route(small_plots(), RoutePicture{ head_mm, 6, 4, false }, small_settings());
        EXPECT_FALSE(route.writable());
        MoveRecorder recorder;
        EXPECT_TRUE(route.mill(recorder).empty());
        route.mill_in_file_order(recorder);
        EXPECT_TRUE(recorder.moves.empty());
    }
}

} // namespace
} // namespace domino
