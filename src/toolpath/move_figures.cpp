// The figures of a program from its moves (toolpath/move_figures.h).
#include "toolpath/move_figures.h"

#include <cmath>
#include <numbers>

namespace domino {

namespace {

double mm_between(const ToolPoint& a, const ToolPoint& b)
{
    const double dx = value_of_units(units_difference(b.x, a.x));
    const double dy = value_of_units(units_difference(b.y, a.y));
    const double dz = value_of_units(units_difference(b.z, a.z));
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

double arc_length_mm(const ToolPoint& start, const Move& arc)
{
    const double ax = value_of_units(units_difference(start.x, arc.centre_x));
    const double ay = value_of_units(units_difference(start.y, arc.centre_y));
    const double bx = value_of_units(units_difference(arc.end.x, arc.centre_x));
    const double by = value_of_units(units_difference(arc.end.y, arc.centre_y));
    // The turn from the start to the end, counter-clockwise in [0, 2 pi),
    // then in the arc's own sense in (0, 2 pi]: an end on the start's ray
    // (the start itself) is a whole turn, as the interpreters read it.
    constexpr double whole_turn = 2 * std::numbers::pi;
    double turn = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    if (turn < 0)
        turn += whole_turn;
    if (arc.turn == ArcTurn::clockwise)
        turn = whole_turn - turn;
    else if (turn == 0)
        turn = whole_turn;
    const double radius = (std::hypot(ax, ay) + std::hypot(bx, by)) / 2;
    const double across = turn * radius;
    const double rise = value_of_units(units_difference(arc.end.z, start.z));
    return std::sqrt(across * across + rise * rise);
}

void MoveFigures::move(const Move& move)
{
    ++m_moves;
    double length = 0;
    switch (move.kind) {
    case MoveKind::rapid:
        m_rapid_mm += mm_between(m_position, move.end);
        break;
    case MoveKind::feed:
        length = mm_between(m_position, move.end);
        break;
    case MoveKind::arc:
        length = arc_length_mm(m_position, move);
        break;
    case MoveKind::dwell:
    case MoveKind::spindle_on:
    case MoveKind::spindle_off:
        return;
    }
    // A feed of zero would never get there; it adds no time it could name.
    if (length > 0 && move.feed > 0)
        m_cutting_minutes += length / value_of_units(move.feed);
    m_position = move.end;
}

} // namespace domino
