// Whole programs joined into one: the spindle started once and stopped once
// where every program runs it at one speed, a change of speed stopped and
// started again with its dwell, the opening rapid back to X0 Y0 left out
// only at the height the head is at.
#include "toolpath/joined_programs.h"

#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

Move rapid(ToolUnits x, ToolUnits y, ToolUnits z)
{
    Move m;
    m.kind = MoveKind::rapid;
    m.end = { x, y, z };
    return m;
}

Move feed(ToolUnits x, ToolUnits y, ToolUnits z)
{
    Move m = rapid(x, y, z);
    m.kind = MoveKind::feed;
    m.feed = 1000000;
    return m;
}

Move spindle_on(ToolUnits speed)
{
    Move m;
    m.kind = MoveKind::spindle_on;
    m.spindle = speed;
    return m;
}

Move of_kind(MoveKind kind)
{
    Move m;
    m.kind = kind;
    if (kind == MoveKind::dwell)
        m.dwell = 20000;
    return m;
}

// A program as a producer makes it: up to the safe Z over X0 Y0, the
// spindle and its dwell (without a speed none), a bore at (x, y), the stop.
std::vector<Move> program(ToolUnits x, ToolUnits y, ToolUnits speed, ToolUnits safe = 50000)
{
    std::vector<Move> moves{ rapid(0, 0, safe) };
    if (speed > 0) {
        moves.push_back(spindle_on(speed));
        moves.push_back(of_kind(MoveKind::dwell));
    }
    moves.insert(moves.end(), { rapid(x, y, safe), feed(x, y, -10000), rapid(x, y, safe) });
    if (speed > 0)
        moves.push_back(of_kind(MoveKind::spindle_off));
    return moves;
}

std::vector<Move> joined(const std::vector<std::vector<Move>>& programs, std::uint64_t* count = nullptr)
{
    MoveRecorder recorder;
    JoinedPrograms join(recorder);
    for (const std::vector<Move>& p : programs) {
        join.begin_program();
        for (const Move& m : p)
            join.move(m);
    }
    join.finish();
    if (count != nullptr)
        *count = join.move_count();
    return recorder.moves;
}

std::vector<Move> operator+(std::vector<Move> a, const std::vector<Move>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Move> bore(ToolUnits x, ToolUnits y, ToolUnits safe = 50000)
{
    return { rapid(x, y, safe), feed(x, y, -10000), rapid(x, y, safe) };
}

TEST(JoinedProgramsTest, OneProgramStaysAsItIs)
{
    std::uint64_t count = 0;
    EXPECT_EQ(joined({ program(1, 2, 100) }, &count), program(1, 2, 100));
    EXPECT_EQ(count, program(1, 2, 100).size());
}

TEST(JoinedProgramsTest, TheSpindleRunsOnAtOneSpeed)
{
    const std::vector<Move> expected =
        std::vector<Move>{ rapid(0, 0, 50000), spindle_on(100), of_kind(MoveKind::dwell) } + bore(1, 2) + bore(3, 4) +
        bore(5, 6) + std::vector<Move>{ of_kind(MoveKind::spindle_off) };
    std::uint64_t count = 0;
    EXPECT_EQ(joined({ program(1, 2, 100), program(3, 4, 100), program(5, 6, 100) }, &count), expected);
    EXPECT_EQ(count, expected.size());
}

TEST(JoinedProgramsTest, AnotherSpeedStopsAndStartsAgainWithItsDwell)
{
    const std::vector<Move> expected =
        std::vector<Move>{ rapid(0, 0, 50000), spindle_on(100), of_kind(MoveKind::dwell) } + bore(1, 2) +
        std::vector<Move>{ of_kind(MoveKind::spindle_off), spindle_on(200), of_kind(MoveKind::dwell) } + bore(3, 4) +
        std::vector<Move>{ of_kind(MoveKind::spindle_off) };
    EXPECT_EQ(joined({ program(1, 2, 100), program(3, 4, 200) }), expected);
}

TEST(JoinedProgramsTest, KeepsTheOpeningRapidAtAnotherHeight)
{
    // The second program's safe Z is higher: its rise is kept, after the stop.
    const std::vector<Move> expected =
        std::vector<Move>{ rapid(0, 0, 50000), spindle_on(100), of_kind(MoveKind::dwell) } + bore(1, 2) +
        std::vector<Move>{ of_kind(MoveKind::spindle_off), rapid(0, 0, 60000), spindle_on(100),
                           of_kind(MoveKind::dwell) } +
        bore(3, 4, 60000) + std::vector<Move>{ of_kind(MoveKind::spindle_off) };
    EXPECT_EQ(joined({ program(1, 2, 100), program(3, 4, 100, 60000) }), expected);
}

TEST(JoinedProgramsTest, ProgramsWithoutASpindleJoinTheirMoves)
{
    EXPECT_EQ(joined({ program(1, 2, 0), program(3, 4, 0) }),
              std::vector<Move>{ rapid(0, 0, 50000) } + bore(1, 2) + bore(3, 4));
}

} // namespace
} // namespace domino::testing
