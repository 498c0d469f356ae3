// The moves of a program as G-code lines (writers/gcode_text.h).
#include "writers/gcode_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace domino {

namespace {

// Room for any number of units: a sign, the 15 digits of the whole part of
// the largest int64 over 10000, a point and four decimals.
constexpr std::size_t max_number_length = 24;
// A line of the longest move: the command and six words.
constexpr std::size_t max_line_length = 4 + 6 * (2 + max_number_length);

// Writes `units` as gcode_units_text does at `out`, which has room for
// max_number_length characters; returns the end.
char* put_units(char* out, ToolUnits units)
{
    // The magnitude in unsigned arithmetic, which holds that of the int64
    // minimum too.
    std::uint64_t magnitude = static_cast<std::uint64_t>(units);
    if (units < 0) {
        *out++ = '-';
        magnitude = std::uint64_t{ 0 } - magnitude;
    }
    out = std::to_chars(out, out + 20, magnitude / 10000).ptr;
    auto fraction = static_cast<unsigned>(magnitude % 10000);
    if (fraction != 0) {
        std::array<char, 4> digits{};
        for (int i = 3; i >= 0; --i) {
            digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        std::size_t length = 4;
        while (digits[length - 1] == '0')
            --length;
        *out++ = '.';
        std::memcpy(out, digits.data(), length);
        out += length;
    }
    return out;
}

char* put_word(char* out, char letter, ToolUnits value)
{
    *out++ = ' ';
    *out++ = letter;
    return put_units(out, value);
}

char* put_text(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

std::string gcode_units_text(ToolUnits units)
{
    std::array<char, max_number_length> text{};
    return std::string(text.data(), put_units(text.data(), units));
}

bool GcodeText::room_for(std::size_t bytes)
{
    if (m_full)
        return false;
    if (m_text.size() - m_begin + bytes > m_max_bytes) {
        m_full = true;
        std::string().swap(m_text);
        return false;
    }
    return true;
}

void GcodeText::append(const char* line, std::size_t length)
{
    if (!room_for(length))
        return;
    m_text.append(line, length);
    ++m_lines;
}

void GcodeText::command(std::string_view line)
{
    if (room_for(line.size() + 1)) {
        m_text.append(line);
        m_text.push_back('\n');
        ++m_lines;
    }
}

// The words of one move's line after its command, only those that change:
// the line so far ends at `p`; `z_number` is set to where its Z number
// stands, if it has one.
char* GcodeText::put_move_words(const Move& move, char* line, char* p, ZNumber& z_number)
{
    const ToolPoint& to = move.end;
    const auto put_z = [&] {
        z_number.from = static_cast<std::size_t>(p - line) + 2;
        p = put_word(p, 'Z', to.z);
        z_number.to = static_cast<std::size_t>(p - line);
    };
    switch (move.kind) {
    case MoveKind::rapid:
    case MoveKind::feed:
        p = put_text(p, move.kind == MoveKind::rapid ? "G0" : "G1");
        if (to.x != m_position.x)
            p = put_word(p, 'X', to.x);
        if (to.y != m_position.y)
            p = put_word(p, 'Y', to.y);
        // A move that changes no axis names its height, so that the line
        // still says where it goes.
        if (to.z != m_position.z || to == m_position)
            put_z();
        break;
    case MoveKind::arc:
        p = put_text(p, move.turn == ArcTurn::clockwise ? "G2" : "G3");
        p = put_word(p, 'X', to.x);
        p = put_word(p, 'Y', to.y);
        if (to.z != m_position.z)
            put_z();
        p = put_word(p, 'I', units_difference(move.centre_x, m_position.x));
        p = put_word(p, 'J', units_difference(move.centre_y, m_position.y));
        break;
    case MoveKind::dwell:
        p = put_text(p, "G4");
        p = put_word(p, 'P', move.dwell);
        break;
    case MoveKind::spindle_on:
        p = put_text(p, "M3");
        p = put_word(p, 'S', move.spindle);
        break;
    case MoveKind::spindle_off:
        p = put_text(p, "M5");
        break;
    }
    if ((move.kind == MoveKind::feed || move.kind == MoveKind::arc) && move.feed != m_modal_feed) {
        p = put_word(p, 'F', move.feed);
        m_modal_feed = move.feed;
    }
    return p;
}

void GcodeText::move(const Move& move)
{
    if (m_full)
        return;
    std::array<char, max_line_length> line{};
    ZNumber z_number;
    char* p = put_move_words(move, line.data(), line.data(), z_number);
    *p++ = '\n';
    const std::size_t line_begin = m_text.size();
    append(line.data(), static_cast<std::size_t>(p - line.data()));
    const ToolPoint& to = move.end;
    if (m_layer.open && z_number.to > z_number.from) {
        if (to.z == m_layer.z || to.z == m_layer.previous_z)
            m_layer.slots.push_back({ line_begin + z_number.from, z_number.to - z_number.from, to.z != m_layer.z });
        else if (to.z <= 0)
            m_layer.usable = false; // a height below the top face a repeat would keep
    }
    if (move.kind == MoveKind::rapid || move.kind == MoveKind::feed || move.kind == MoveKind::arc)
        m_position = to;
}

void GcodeText::layer_begins(ToolUnits z)
{
    m_layer = LayerText{};
    m_layer.open = !m_full;
    m_layer.usable = !m_full && z < 0 && z != m_position.z;
    m_layer.begin = m_text.size();
    m_layer.lines = m_lines;
    m_layer.z = z;
    m_layer.previous_z = m_position.z;
    m_layer.start = m_position;
    m_layer.feed = m_modal_feed;
}

void GcodeText::close_layer()
{
    if (!m_layer.open)
        return;
    m_layer.open = false;
    m_layer.end = m_text.size();
    m_layer.lines = m_lines - m_layer.lines;
    m_layer.finish = m_position;
}

// Whether the layer's text, its heights changed, is what printing the
// repeat move by move would give: the layer repeated is the one printed,
// the head is where it began (at the new previous height) with the feed it
// began with, and the new heights lie below the top face apart from each
// other, as the old ones did.
bool GcodeText::copies(const LayerRepeat& repeat) const
{
    const LayerText& l = m_layer;
    return l.usable && !m_full && repeat.moves != nullptr && repeat.moves->size() == l.lines && repeat.z == l.z &&
           repeat.previous_z == l.previous_z && repeat.new_z < 0 && repeat.new_previous_z < 0 &&
           repeat.new_z != repeat.new_previous_z &&
           m_position == ToolPoint{ l.start.x, l.start.y, repeat.new_previous_z } && m_modal_feed == l.feed;
}

void GcodeText::repeat_layer(const LayerRepeat& repeat)
{
    close_layer();
    if (!copies(repeat)) {
        MoveSink::repeat_layer(repeat);
        return;
    }
    copy_layer(repeat);
}

// The layer's lines again, each height number replaced.
void GcodeText::copy_layer(const LayerRepeat& repeat)
{
    const LayerText& l = m_layer;
    std::array<char, max_number_length> deeper{};
    std::array<char, max_number_length> above{};
    const std::string_view z_text(deeper.data(),
                                  static_cast<std::size_t>(put_units(deeper.data(), repeat.new_z) - deeper.data()));
    const std::string_view previous_text(
        above.data(), static_cast<std::size_t>(put_units(above.data(), repeat.new_previous_z) - above.data()));
    std::size_t length = l.end - l.begin;
    for (const LayerText::Slot& slot : l.slots)
        length = length - slot.length + (slot.previous ? previous_text : z_text).size();
    if (!room_for(length))
        return;
    // Room for the copy first, so that the text copied from stays where it is.
    if (m_text.capacity() < m_text.size() + length)
        m_text.reserve(std::max(m_text.size() + length, 2 * m_text.capacity()));
    std::size_t from = l.begin;
    for (const LayerText::Slot& slot : l.slots) {
        m_text.append(m_text.data() + from, slot.offset - from);
        m_text.append(slot.previous ? previous_text : z_text);
        from = slot.offset + slot.length;
    }
    m_text.append(m_text.data() + from, l.end - from);
    m_lines += l.lines;
    const ToolUnits finish_z = l.finish.z == l.z            ? repeat.new_z
                               : l.finish.z == l.previous_z ? repeat.new_previous_z
                                                            : l.finish.z;
    m_position = ToolPoint{ l.finish.x, l.finish.y, finish_z };
}

} // namespace domino
