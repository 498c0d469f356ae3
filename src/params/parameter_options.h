// The command-line form of each row of the parameter table: the option name,
// the placeholder of its value and the help text, whether the value must be
// whole, and the words that stand for its numbers. The limits stay in the
// table's own rows, so that the check of a value and the help that states its
// range read the same numbers. Beside them, the options of the G-code
// program, which are no rows of the table: their names and texts.
#pragma once

#include "params/parameter_table.h"

#include <array>
#include <string_view>

namespace domino {

// A word accepted in place of a number ("round" for pip type 1).
struct ValueWord {
    std::string_view word; // "" where the row has fewer words
    float value = 0;
};

struct ParameterOption {
    std::string_view name;        // long option without "--"; "" for a row without one
    std::string_view placeholder; // the value as the help shows it: "N", "MM", "round|square"
    std::string_view help;        // what the value is; the help adds its limits and factory value
    bool whole = false;           // the value must be a whole number
    std::array<ValueWord, 2> words{};
};

// By row of the parameter table. The derived height (row 3) has no option:
// it is always twice the width.
extern const std::array<ParameterOption, PARAM_COUNT> parameter_options;

// An option of the G-code program (--gcode): a number within its range, or
// one of two or three words that stand for 0, 1 and 2. The window neither shows nor
// stores them; they hold for the whole run. Their ranges and factory values
// are the settings' own (toolpath/gcode_settings.h, by milling::Option).
struct MillingOption {
    std::string_view name;                   // long option without "--"
    std::string_view placeholder;            // "MM", "grbl|linuxcnc"
    std::string_view help;                   // what it does; its range and default follow
    std::string_view max_text;               // the help's upper limit where it is no number; "" for the range's
    std::string_view zero_text;              // what a factory value of 0 stands for; "" where it is the number
    std::string_view default_note;           // after the factory value, inside its parentheses; "" for none
    std::string_view note;                   // after the default; "" for none
    std::array<std::string_view, 3> words{}; // for 0, 1 and 2 ("" past the last); "" for a number
};

namespace milling {
enum Option : std::size_t {
    dialect,
    toolpath,
    origin,
    cutter,
    stepover,
    entry,
    ramp_angle,
    direction,
    flutes,
    depth,
    separator_depth,
    step_down,
    feed,
    plunge,
    spindle,
    dwell,
    safe_z,
    retract, // at most the safe Z, checked once all options are read
    count
};
} // namespace milling

// In the order the help lists them.
extern const std::array<MillingOption, milling::count> milling_options;

} // namespace domino
