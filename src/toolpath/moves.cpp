// The units every move is kept in (toolpath/moves.h).
#include "toolpath/moves.h"

#include "base/numeric.h"

#include <cmath>

namespace domino {

namespace {
// Beyond this a double no longer holds every whole number of units exactly.
constexpr double max_tool_units = 1e15;
} // namespace

std::optional<ToolUnits> tool_units(double value)
{
    const double units = round_half_even(value * tool_units_per_mm);
    if (!(std::fabs(units) <= max_tool_units))
        return std::nullopt;
    return checked_int64(units);
}

Move repeated_move(const Move& move, const LayerRepeat& repeat)
{
    Move moved = move;
    if (move.kind != MoveKind::rapid && move.kind != MoveKind::feed && move.kind != MoveKind::arc)
        return moved;
    if (move.end.z == repeat.z)
        moved.end.z = repeat.new_z;
    else if (move.end.z == repeat.previous_z)
        moved.end.z = repeat.new_previous_z;
    return moved;
}

ToolUnits units_difference(ToolUnits a, ToolUnits b)
{
    // Unsigned arithmetic wraps where signed would overflow; the result
    // converts back modulo 2^64.
    return static_cast<ToolUnits>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

} // namespace domino
