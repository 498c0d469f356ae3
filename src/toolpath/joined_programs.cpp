// Whole programs joined into one (toolpath/joined_programs.h).
#include "toolpath/joined_programs.h"

namespace domino {

void JoinedPrograms::begin_program()
{
    m_opening = m_joined;
    m_skipping_dwell = false;
}

void JoinedPrograms::move(const Move& move)
{
    const bool opening = m_opening;
    m_opening = false;
    m_joined = true;
    if (opening && move.kind == MoveKind::rapid && m_at && m_at->z == move.end.z)
        return; // back to X0 Y0 at the height the head is at: no need
    if (move.kind == MoveKind::spindle_off && !m_held_stop && m_spindle) {
        m_held_stop = move;
        return;
    }
    if (m_held_stop) {
        if (move.kind == MoveKind::spindle_on && move.spindle == *m_spindle) {
            // Runs on at the same speed: neither the stop nor the start, nor the dwell.
            m_held_stop.reset();
            m_skipping_dwell = true;
            return;
        }
        const Move stop = *m_held_stop;
        m_held_stop.reset();
        pass_on(stop);
    }
    if (move.kind == MoveKind::dwell && m_skipping_dwell) {
        m_skipping_dwell = false;
        return;
    }
    m_skipping_dwell = false;
    pass_on(move);
}

void JoinedPrograms::finish()
{
    if (m_held_stop) {
        const Move stop = *m_held_stop;
        m_held_stop.reset();
        pass_on(stop);
    }
}

void JoinedPrograms::pass_on(const Move& move)
{
    switch (move.kind) {
    case MoveKind::rapid:
    case MoveKind::feed:
    case MoveKind::arc:
        m_at = move.end;
        break;
    case MoveKind::spindle_on:
        m_spindle = move.spindle;
        break;
    case MoveKind::spindle_off:
        m_spindle.reset();
        break;
    case MoveKind::dwell:
        break;
    }
    ++m_count;
    m_sink.move(move);
}

} // namespace domino
