// The head's position as moves are made, and the frame of every program
// (toolpath/move_stream.h).
#include "toolpath/move_stream.h"

namespace domino {

namespace {

Move move_of(MoveKind kind, ToolPoint end = {})
{
    Move move;
    move.kind = kind;
    move.end = end;
    return move;
}

} // namespace

ToolUnits units_of(double value)
{
    return tool_units(value).value_or(0);
}

void MoveStream::hand_on(Move move)
{
    move.element = m_element;
    m_sink.move(move);
    if (m_layer != nullptr)
        m_layer->push_back(move);
    if (move.kind == MoveKind::rapid || move.kind == MoveKind::feed || move.kind == MoveKind::arc)
        m_position = move.end;
}

void MoveStream::rapid_to(ToolPoint to)
{
    if (to == m_position)
        return;
    hand_on(move_of(MoveKind::rapid, to));
}

void MoveStream::rapid_in_place()
{
    hand_on(move_of(MoveKind::rapid, m_position));
}

void MoveStream::feed_to(ToolPoint to, ToolUnits feed)
{
    if (to == m_position)
        return;
    Move move = move_of(MoveKind::feed, to);
    move.feed = feed;
    hand_on(move);
}

void MoveStream::arc_to(ToolPoint to, ToolUnits centre_x, ToolUnits centre_y, ArcTurn turn, ToolUnits feed)
{
    Move move = move_of(MoveKind::arc, to);
    move.turn = turn;
    move.centre_x = centre_x;
    move.centre_y = centre_y;
    move.feed = feed;
    hand_on(move);
}

void MoveStream::layer_begins(ToolUnits z, std::vector<Move>& layer)
{
    layer.clear();
    m_layer = &layer;
    m_sink.layer_begins(z);
}

void MoveStream::repeat_layer(const LayerRepeat& repeat)
{
    m_layer = nullptr;
    m_sink.repeat_layer(repeat);
    for (auto move = repeat.moves->rbegin(); move != repeat.moves->rend(); ++move) {
        if (move->kind == MoveKind::rapid || move->kind == MoveKind::feed || move->kind == MoveKind::arc) {
            m_position = repeated_move(*move, repeat).end;
            return;
        }
    }
}

void MoveStream::dwell(ToolUnits seconds_units)
{
    Move move = move_of(MoveKind::dwell);
    move.dwell = seconds_units;
    hand_on(move);
}

void MoveStream::spindle_on(ToolUnits rpm_units)
{
    Move move = move_of(MoveKind::spindle_on);
    move.spindle = rpm_units;
    hand_on(move);
}

void MoveStream::spindle_off()
{
    hand_on(move_of(MoveKind::spindle_off));
}

void MoveStream::begin_program(const GcodeSettings& settings)
{
    rapid_to_z(units_of(settings.safe_z_mm));
    if (settings.spindle_rpm > 0) {
        spindle_on(units_of(settings.spindle_rpm));
        if (settings.dwell_s > 0)
            dwell(units_of(settings.dwell_s));
    }
}

void MoveStream::end_program(const GcodeSettings& settings)
{
    set_element(-1);
    const ToolUnits safe_z = units_of(settings.safe_z_mm);
    if (m_position.z == safe_z)
        rapid_in_place();
    else
        rapid_to_z(safe_z);
    if (settings.spindle_rpm > 0)
        spindle_off();
}

} // namespace domino
