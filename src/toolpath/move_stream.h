// Where a producer of moves keeps the head: its position and the element it
// mills, and the moves that take it on, each handed to the sink as one Move.
// A rapid or a feed to where the head already is goes nowhere and is left
// out, so that a producer never needs to check; the start and the end that
// every program shares (the safe Z, the spindle, its dwell) are here once.
#pragma once

#include "toolpath/gcode_settings.h"
#include "toolpath/moves.h"

#include <vector>

namespace domino {

// A value of the settings (mm, mm/min, s, rpm) in whole units; the settings
// as usable_gcode_settings gives them always have one.
ToolUnits units_of(double value);

class MoveStream {
public:
    // The machine starts where its zero was set: X0 Y0 Z0.
    explicit MoveStream(MoveSink& sink)
        : m_sink(sink)
    {
    }

    const ToolPoint& position() const { return m_position; }
    // The element the moves from now on mill; -1 between elements.
    void set_element(int element) { m_element = element; }

    void rapid_to(ToolPoint to);
    void rapid_to_xy(ToolUnits x, ToolUnits y) { rapid_to(ToolPoint{ x, y, m_position.z }); }
    void rapid_to_z(ToolUnits z) { rapid_to(ToolPoint{ m_position.x, m_position.y, z }); }
    // A rapid that goes nowhere, on purpose: the lift of a program that ends
    // where it already is.
    void rapid_in_place();
    void feed_to(ToolPoint to, ToolUnits feed);
    // An arc about (centre_x, centre_y) to `to`, a helix where its Z differs
    // from the head's; a whole circle where `to` is the head's position.
    void arc_to(ToolPoint to, ToolUnits centre_x, ToolUnits centre_y, ArcTurn turn, ToolUnits feed);
    // The moves from here on make a layer at height `z` that later layers
    // repeat (the sink is told): they are kept in `layer` (emptied first)
    // until repeat_layer.
    void layer_begins(ToolUnits z, std::vector<Move>& layer);
    // The layer kept, made again at other heights (handed to the sink as
    // such); the head ends where its last move does.
    void repeat_layer(const LayerRepeat& repeat);
    // No more moves are kept for a layer.
    void keep_no_layer() { m_layer = nullptr; }
    void dwell(ToolUnits seconds_units);
    void spindle_on(ToolUnits rpm_units);
    void spindle_off();

    // What every program does before its first element: up to the safe Z,
    // then the spindle clockwise and the dwell (none without a spindle or a
    // dwell). `settings` as usable_gcode_settings gives them.
    void begin_program(const GcodeSettings& settings);
    // What it does after its last: up to the safe Z (a program without any
    // cut lifts once more where it is), then the spindle stopped.
    void end_program(const GcodeSettings& settings);

private:
    void hand_on(Move move);

    MoveSink& m_sink;
    ToolPoint m_position{};
    int m_element = -1;
    std::vector<Move>* m_layer = nullptr; // where the moves of a layer are kept, while they are
};

} // namespace domino
