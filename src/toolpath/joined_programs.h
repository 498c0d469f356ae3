// Whole programs one after another as one program: the pockets of the set's
// 28 tiles, each milled by the producer that mills one tile, become one
// program for the board. Each producer opens its program with a rapid to the
// safe Z over X0 Y0 and the spindle's start and dwell, and closes it with the
// spindle's stop, so a program may stand alone; joined, the spindle runs on
// from one program into the next where it runs at the same speed (the stop,
// the start and the dwell between them are left out), and a later program's
// opening rapid is left out where the head is already at its height (it
// would only travel back to X0 Y0 and out again).
#pragma once

#include "toolpath/moves.h"

#include <cstdint>
#include <optional>

namespace domino {

class JoinedPrograms final : public MoveSink {
public:
    explicit JoinedPrograms(MoveSink& sink)
        : m_sink(sink)
    {
    }

    // The moves that follow are a whole program's, from its opening move.
    void begin_program();
    void move(const Move& move) override;
    // The end of the last program: the spindle's stop held back, if any.
    void finish();

    // How many moves went on to the sink.
    std::uint64_t move_count() const { return m_count; }

private:
    void pass_on(const Move& move);

    MoveSink& m_sink;
    std::uint64_t m_count = 0;
    std::optional<ToolPoint> m_at;      // where the head is, once a move took it there
    std::optional<ToolUnits> m_spindle; // the speed it runs at; nothing when stopped
    std::optional<Move> m_held_stop;    // a program's stop, until the next move shows whether it stops
    bool m_opening = false;             // the next move is a later program's first
    bool m_skipping_dwell = false;      // the start was left out: so is its dwell
    bool m_joined = false;              // a program was already passed on
};

} // namespace domino
