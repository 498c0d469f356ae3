// The figures of a program from its moves (toolpath/move_figures.h).
#include "toolpath/move_figures.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace domino {

namespace {

double mm_between(const ToolPoint& a, const ToolPoint& b)
{
    const ToolUnits x = units_difference(b.x, a.x);
    const ToolUnits y = units_difference(b.y, a.y);
    const ToolUnits z = units_difference(b.z, a.z);
    // Most moves run along one axis: their length is that axis's, which is
    // what the square root of its square gives, without the root.
    const int axes = (x != 0 ? 1 : 0) + (y != 0 ? 1 : 0) + (z != 0 ? 1 : 0);
    if (axes <= 1)
        return std::fabs(value_of_units(x != 0 ? x : y != 0 ? y : z));
    const double dx = value_of_units(x);
    const double dy = value_of_units(y);
    const double dz = value_of_units(z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool is_motion(const Move& move)
{
    return move.kind == MoveKind::rapid || move.kind == MoveKind::feed || move.kind == MoveKind::arc;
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
    measure(move, m_position);
    if (is_motion(move))
        m_position = move.end;
}

// Adds the length or time of `move` from `from`.
void MoveFigures::measure(const Move& move, const ToolPoint& from)
{
    double length = 0;
    switch (move.kind) {
    case MoveKind::rapid:
        m_rapid_mm += mm_between(from, move.end);
        return;
    case MoveKind::feed:
        length = mm_between(from, move.end);
        break;
    case MoveKind::arc:
        length = arc_length_mm(from, move);
        break;
    case MoveKind::dwell:
    case MoveKind::spindle_on:
    case MoveKind::spindle_off:
        return;
    }
    // A feed of zero would never get there; it adds no time it could name.
    if (length > 0 && move.feed > 0) {
        if (move.feed != m_feed) {
            m_feed = move.feed;
            m_feed_mm_per_min = value_of_units(move.feed);
        }
        m_cutting_minutes += length / m_feed_mm_per_min;
    }
}

void MoveFigures::layer_begins(ToolUnits /*z*/)
{
    m_pattern = Pattern{};
}

// The shared sums of a repeated layer: every move but the first (which
// starts where the head is) that stays at its height or moves between
// heights the repeat keeps.
void MoveFigures::learn(const LayerRepeat& repeat)
{
    const std::vector<Move>& moves = *repeat.moves;
    m_pattern = Pattern{ repeat.moves, moves.size(), repeat.z, repeat.previous_z, 0, 0, {} };
    const auto changed = [&](ToolUnits z) { return z == repeat.z || z == repeat.previous_z; };
    const double rapid_before = m_rapid_mm;
    const double minutes_before = m_cutting_minutes;
    m_rapid_mm = 0;
    m_cutting_minutes = 0;
    std::optional<ToolPoint> from;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!is_motion(moves[i]))
            continue;
        const bool varies = !from || (from->z != moves[i].end.z && (changed(from->z) || changed(moves[i].end.z)));
        if (varies)
            m_pattern.varying.push_back(i);
        else
            measure(moves[i], *from);
        from = moves[i].end;
    }
    m_pattern.rapid_mm = m_rapid_mm;
    m_pattern.cutting_minutes = m_cutting_minutes;
    m_rapid_mm = rapid_before;
    m_cutting_minutes = minutes_before;
}

void MoveFigures::repeat_layer(const LayerRepeat& repeat)
{
    if (repeat.moves == nullptr)
        return;
    const std::vector<Move>& moves = *repeat.moves;
    if (m_pattern.moves != repeat.moves || m_pattern.size != moves.size() || m_pattern.z != repeat.z ||
        m_pattern.previous_z != repeat.previous_z)
        learn(repeat);
    m_moves += moves.size();
    m_rapid_mm += m_pattern.rapid_mm;
    m_cutting_minutes += m_pattern.cutting_minutes;
    for (const std::size_t i : m_pattern.varying) {
        // The move before, at its new height (the head's position for the first).
        std::optional<ToolPoint> from;
        for (std::size_t before = i; before > 0 && !from; --before) {
            if (is_motion(moves[before - 1]))
                from = repeated_move(moves[before - 1], repeat).end;
        }
        measure(repeated_move(moves[i], repeat), from.value_or(m_position));
    }
    for (auto last = moves.rbegin(); last != moves.rend(); ++last) {
        if (is_motion(*last)) {
            m_position = repeated_move(*last, repeat).end;
            break;
        }
    }
}

} // namespace domino
