// The machine's moves of one program, as a controller's interpreter reports
// them: rapids, feed lines, arcs (a helix when the arc also moves in Z),
// dwells and the spindle. Every producer of a tool path (the template's route
// over the recorded runs, the pockets milled from the tile's design) hands its
// moves to a MoveSink; the G-code text of either dialect is printed from
// them, and the figures of a program (travel, cutting time) are measured on
// them, so no writer models the machine a second time. A producer streams its
// moves, so a program's memory need not grow with its length.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace domino {

// A length in units of 0.0001 mm, the resolution every program is written
// in; a feed in 0.0001 mm/min, a dwell in 0.0001 s, a spindle speed in
// 0.0001 rpm. Producers round to these units once, so the text and the
// figures read the same numbers.
using ToolUnits = std::int64_t;
constexpr double tool_units_per_mm = 10000.0;

// A value rounded (half to even) to whole units, or nothing when it is not
// finite or its units would not stay exact in a double (beyond 10^15 units,
// that is 10^11 mm).
std::optional<ToolUnits> tool_units(double value);
// The value of a whole number of units.
constexpr double value_of_units(ToolUnits units)
{
    return static_cast<double>(units) / tool_units_per_mm;
}
// a - b: exact for the units moves are made in (within 10^15 of zero, as
// tool_units gives them), and without overflow for any other.
ToolUnits units_difference(ToolUnits a, ToolUnits b);

// A point of the machine's work coordinates: X and Y on the stock's top
// face, Z0 the top face, negative into the stock.
struct ToolPoint {
    ToolUnits x = 0;
    ToolUnits y = 0;
    ToolUnits z = 0;

    friend bool operator==(const ToolPoint&, const ToolPoint&) = default;
};

enum class MoveKind : std::uint8_t {
    rapid,       // G0 to `end`
    feed,        // G1 to `end` at `feed`
    arc,         // G2 or G3 to `end` about (centre_x, centre_y) at `feed`; a helix when end.z differs
    dwell,       // G4 for `dwell` units of 0.0001 s
    spindle_on,  // M3 at `spindle` units of 0.0001 rpm (clockwise)
    spindle_off, // M5
};

// The turn of an arc seen from above (+Z): G2 clockwise, G3 counter-clockwise.
enum class ArcTurn : std::uint8_t { clockwise, counterclockwise };

struct Move {
    MoveKind kind = MoveKind::rapid;
    ArcTurn turn = ArcTurn::clockwise; // arc only
    ToolPoint end{};                   // rapid, feed, arc
    ToolUnits centre_x = 0;            // arc only, absolute
    ToolUnits centre_y = 0;
    ToolUnits feed = 0;    // feed and arc: 0.0001 mm/min
    ToolUnits dwell = 0;   // dwell: 0.0001 s
    ToolUnits spindle = 0; // spindle_on: 0.0001 rpm
    int element = -1;      // the element being milled, -1 between elements

    friend bool operator==(const Move&, const Move&) = default;
};

// A layer of moves made again at other heights: the moves of a layer made
// at height `z` (below the top face) after one at `previous_z`, with every Z
// of `z` at `new_z` and every Z of `previous_z` at `new_previous_z`, all
// else the same. A producer that mills layer by layer hands its later layers
// so, which lets a sink that can (the G-code text) repeat what it made of the
// layer instead of making it again move by move.
struct LayerRepeat {
    const std::vector<Move>* moves = nullptr; // the layer as made, in order
    ToolUnits z = 0;
    ToolUnits previous_z = 0;
    ToolUnits new_z = 0;
    ToolUnits new_previous_z = 0;
};

// A move of a repeated layer at its new heights.
Move repeated_move(const Move& move, const LayerRepeat& repeat);

// Where a producer hands its moves, in the order the machine makes them.
class MoveSink {
public:
    virtual ~MoveSink() = default;
    virtual void move(const Move& move) = 0;
    // The moves from here on, up to the next layer_begins or repeat_layer,
    // make a layer at height `z` that a repeat_layer may repeat. Only a
    // hint: a sink may ignore it.
    virtual void layer_begins(ToolUnits /*z*/) {}
    // The layer `repeat` names, made again: by default every move at its
    // new heights, one by one.
    virtual void repeat_layer(const LayerRepeat& repeat)
    {
        for (const Move& each : *repeat.moves)
            move(repeated_move(each, repeat));
    }
};

// A sink that hands every move to two others, in order: the text of a
// program and its figures from one stream of moves.
class MoveTee final : public MoveSink {
public:
    MoveTee(MoveSink& first, MoveSink& second)
        : m_first(first)
        , m_second(second)
    {
    }
    void move(const Move& move) override
    {
        m_first.move(move);
        m_second.move(move);
    }
    void layer_begins(ToolUnits z) override
    {
        m_first.layer_begins(z);
        m_second.layer_begins(z);
    }
    void repeat_layer(const LayerRepeat& repeat) override
    {
        m_first.repeat_layer(repeat);
        m_second.repeat_layer(repeat);
    }

private:
    MoveSink& m_first;
    MoveSink& m_second;
};

// A sink that keeps every move: for tests and for short programs.
class MoveRecorder final : public MoveSink {
public:
    void move(const Move& move) override { moves.push_back(move); }
    std::vector<Move> moves;
};

} // namespace domino
