// The moves of a program as G-code lines, the same for GRBL 1.1 and for
// LinuxCNC: one command a line, only the words that change (the position
// starts at X0 Y0 Z0, where the machine's zero was set), the feed modal (F
// written only where it changes), every number in units of 0.0001 with at
// most four decimals, never an exponent, the same in every locale. The
// program around the lines (its preamble, comment block and end) is
// writers/gcode_program's.
#pragma once

#include "toolpath/moves.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

// A length, feed, time or speed in units of 0.0001 as the program writes it:
// the whole part, then a point and up to four decimals without trailing
// zeros; "0" for zero, "-" before a negative value, never an exponent.
std::string gcode_units_text(ToolUnits units);

// Prints each move it is handed as one line at the end of `text`:
// - a rapid "G0" and a feed line "G1" with the axes that change (a move that
//   changes none, which a producer makes only on purpose, with its Z);
// - an arc "G2" (clockwise) or "G3" with its end's X and Y always, its Z
//   where it changes (a helix), its centre as I and J relative to where the
//   arc begins;
// - a dwell "G4 P" in seconds, the spindle "M3 S" in rpm and "M5".
// Feed lines and arcs carry F where it differs from the one before.
// A repeated layer is the text of the layer it repeats with the numbers of
// its heights changed, where that gives the lines its moves would (the same
// position and feed where it starts, heights below the top face that stay
// apart); else it is printed move by move.
// Once a line would take the text beyond `max_bytes` of its own it stops:
// it is full, the text is given up (emptied) and nothing more is written.
class GcodeText final : public MoveSink {
public:
    GcodeText(std::string& text, std::uint64_t max_bytes)
        : m_text(text)
        , m_begin(text.size())
        , m_max_bytes(max_bytes)
    {
    }

    // A line without a move ("G21").
    void command(std::string_view line);
    void move(const Move& move) override;
    void layer_begins(ToolUnits z) override;
    void repeat_layer(const LayerRepeat& repeat) override;

    bool full() const { return m_full; }
    // The bytes and lines written since the text was handed over.
    std::uint64_t bytes() const { return m_full ? 0 : m_text.size() - m_begin; }
    std::size_t lines() const { return m_lines; }

private:
    // The text of the layer begun last, as it was printed: where its height
    // numbers stand, and the state it began in.
    struct LayerText {
        bool open = false;   // its lines are still coming
        bool usable = false; // a repeat may copy it
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t lines = 0;
        ToolUnits z = 0;
        ToolUnits previous_z = 0;
        ToolPoint start{};
        ToolPoint finish{};
        ToolUnits feed = -1; // the modal feed it began with
        // Offset and length of each height number; whether it is previous_z.
        struct Slot {
            std::size_t offset = 0;
            std::size_t length = 0;
            bool previous = false;
        };
        std::vector<Slot> slots;
    };

    // Where a line's Z number stands: characters from..to, none when equal.
    struct ZNumber {
        std::size_t from = 0;
        std::size_t to = 0;
    };
    char* put_move_words(const Move& move, char* line, char* p, ZNumber& z_number);
    bool room_for(std::size_t bytes);
    void append(const char* line, std::size_t length);
    void close_layer();
    bool copies(const LayerRepeat& repeat) const;
    void copy_layer(const LayerRepeat& repeat);

    std::string& m_text;
    std::size_t m_begin = 0;
    std::uint64_t m_max_bytes = 0;
    bool m_full = false;
    std::size_t m_lines = 0;
    ToolPoint m_position{};
    ToolUnits m_modal_feed = -1; // none yet
    LayerText m_layer;
};

} // namespace domino
