// The head as a producer moves it: moves that go nowhere are left out (but
// the lift in place made on purpose), each move carries the element it
// mills, and the start and end every program shares follow the spindle and
// the dwell.
#include "toolpath/move_stream.h"

#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

Move rapid(ToolPoint end, int element = -1)
{
    Move move;
    move.end = end;
    move.element = element;
    return move;
}

Move feed(ToolPoint end, ToolUnits rate, int element = -1)
{
    Move move = rapid(end, element);
    move.kind = MoveKind::feed;
    move.feed = rate;
    return move;
}

Move without_motion(MoveKind kind, ToolUnits value = 0)
{
    Move move;
    move.kind = kind;
    move.dwell = kind == MoveKind::dwell ? value : 0;
    move.spindle = kind == MoveKind::spindle_on ? value : 0;
    return move;
}

TEST(MoveStreamTest, LeavesOutMovesThatGoNowhere)
{
    MoveRecorder recorder;
    MoveStream stream(recorder);
    stream.rapid_to_z(0); // where the machine starts
    stream.rapid_to_xy(0, 0);
    stream.rapid_to_xy(30, -40);
    stream.set_element(7);
    stream.feed_to(ToolPoint{ 30, -40, 0 }, 500);
    stream.feed_to(ToolPoint{ 30, -40, -10 }, 500);
    stream.rapid_in_place();
    const std::vector<Move> expected{ rapid({ 30, -40, 0 }), feed({ 30, -40, -10 }, 500, 7),
                                      rapid({ 30, -40, -10 }, 7) };
    EXPECT_EQ(recorder.moves, expected);
    EXPECT_EQ(stream.position(), (ToolPoint{ 30, -40, -10 }));
}

TEST(MoveStreamTest, AnArcToWhereTheHeadIsIsAWholeCircle)
{
    MoveRecorder recorder;
    MoveStream stream(recorder);
    stream.arc_to(ToolPoint{}, 100, 0, ArcTurn::counterclockwise, 3000000);
    ASSERT_EQ(recorder.moves.size(), 1u);
    const Move& arc = recorder.moves.front();
    EXPECT_EQ(arc.kind, MoveKind::arc);
    EXPECT_EQ(arc.turn, ArcTurn::counterclockwise);
    EXPECT_EQ(arc.centre_x, 100);
    EXPECT_EQ(arc.feed, 3000000);
}

TEST(MoveStreamTest, TheProgramsStartAndEndFollowTheSpindleAndTheDwell)
{
    struct FrameCase {
        const char* name;
        double spindle_rpm;
        double dwell_s;
        bool cut; // the head goes down between the start and the end
        std::vector<Move> moves;
    };
    const ToolPoint safe{ 0, 0, 50000 };
    const ToolPoint down{ 0, 0, -10000 };
    const FrameCase cases[] = {
        { "spindle_and_dwell",
          12000.5,
          1.5,
          true,
          { rapid(safe), without_motion(MoveKind::spindle_on, 120005000), without_motion(MoveKind::dwell, 15000),
            feed(down, 1000000), rapid(safe), without_motion(MoveKind::spindle_off) } },
        { "no_dwell",
          10000,
          0,
          true,
          { rapid(safe), without_motion(MoveKind::spindle_on, 100000000), feed(down, 1000000), rapid(safe),
            without_motion(MoveKind::spindle_off) } },
        { "no_spindle", 0, 2, true, { rapid(safe), feed(down, 1000000), rapid(safe) } },
        // Without a cut the head is at the safe Z already: it lifts in place.
        { "no_cut", 0, 2, false, { rapid(safe), rapid(safe) } },
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        GcodeSettings settings;
        settings.spindle_rpm = c.spindle_rpm;
        settings.dwell_s = c.dwell_s;
        MoveRecorder recorder;
        MoveStream stream(recorder);
        stream.begin_program(settings);
        if (c.cut)
            stream.feed_to(down, units_of(settings.plunge_mm_per_min));
        stream.end_program(settings);
        EXPECT_EQ(recorder.moves, c.moves);
    }
}

} // namespace
} // namespace domino
