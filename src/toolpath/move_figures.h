// The figures of a program measured on its moves, so that no writer models
// the machine a second time: the rapid travel, the cutting time (every feed
// line and arc over its feed; dwells and rapids are not counted) and the
// moves made. A sink like any other: a producer streams into it, alone or
// beside the text through a MoveTee.
#pragma once

#include "toolpath/moves.h"

#include <cstddef>
#include <vector>

namespace domino {

// The length in mm of an arc from `start`: its turn about the centre (a
// whole circle where it ends where it starts) at the mean of its radii at
// both ends, and, for a helix, its rise along that length.
double arc_length_mm(const ToolPoint& start, const Move& arc);

class MoveFigures final : public MoveSink {
public:
    // The machine starts where its zero was set: X0 Y0 Z0.
    MoveFigures() = default;

    void move(const Move& move) override;
    void layer_begins(ToolUnits z) override;
    // The moves of a repeated layer whose heights stay (along one level)
    // measure the same in every repeat: they are summed once a layer, the
    // others measured in each.
    void repeat_layer(const LayerRepeat& repeat) override;

    double rapid_mm() const { return m_rapid_mm; }
    double cutting_minutes() const { return m_cutting_minutes; }
    std::size_t moves() const { return m_moves; }

private:
    // What every repeat of one layer shares.
    struct Pattern {
        const std::vector<Move>* moves = nullptr;
        std::size_t size = 0;
        ToolUnits z = 0;
        ToolUnits previous_z = 0;
        double rapid_mm = 0;
        double cutting_minutes = 0;
        std::vector<std::size_t> varying; // the moves measured in each repeat
    };

    void learn(const LayerRepeat& repeat);
    void measure(const Move& move, const ToolPoint& from);

    Pattern m_pattern;
    ToolPoint m_position{};
    double m_rapid_mm = 0;
    double m_cutting_minutes = 0;
    std::size_t m_moves = 0;
    ToolUnits m_feed = 0; // the feed of the last cut, and in mm/min
    double m_feed_mm_per_min = 0;
};

} // namespace domino
