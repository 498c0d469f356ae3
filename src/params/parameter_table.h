// The parameter table: the eleven rows the user sees and changes, the eleven
// working values that drawing, naming and export read, the pip patterns and
// the tile list of a double-six set.
#pragma once

#include <array>
#include <string>

namespace domino {

constexpr int PARAM_COUNT = 11;

// Row numbers of the table.
namespace row {
constexpr int upper_pips = 0;
constexpr int lower_pips = 1;
constexpr int width_mm = 2;
constexpr int height_mm = 3; // derived: twice the width, never selected
constexpr int separator_percent = 4;
constexpr int pip_spacing = 5;
constexpr int pip_size = 6;
constexpr int tool_diameter_mm = 7;
constexpr int pip_type = 8;
constexpr int separator_px = 9;
constexpr int orientation = 10;
} // namespace row

// The stored numbers of the pip type and orientation rows.
enum class PipType { round = 1, square = 2 };
enum class Orientation { standing = 0, lying = 1 };

// Whether an orientation value lays the picture on its side: every value but
// standing's does, as an edited settings file can hold any.
constexpr bool is_lying(float orientation)
{
    return orientation != static_cast<float>(Orientation::standing);
}

struct ParamEntry {
    std::string name; // label on the status screen
    float value = 0;
    float step = 0; // added or subtracted by one change key
    float min = 0;  // smallest value a change may produce
    float max = 0;  // largest value a change may produce
};

// The values that drawing, naming and export read; they follow the table on
// each preview redraw (apply_parameters).
struct WorkingValues {
    float upper_pips = 0;        // pips, 0 to 8
    float lower_pips = 0;        // pips, 0 to 8
    float width_mm = 0;          // mm
    float height_mm = 0;         // mm, twice the width
    float separator_percent = 0; // % of the width
    float pip_spacing = 0;       // fraction of the half-tile
    float pip_size = 0;          // % of the width
    float tool_diameter_mm = 0;  // mm, one bitmap pixel
    float pip_type = 0;          // PipType
    float separator_px = 0;      // passes of the separator
    float orientation = 0;       // Orientation
};

// The working value of each row, in row order.
extern const std::array<float WorkingValues::*, PARAM_COUNT> working_value_of_row;

struct ParameterState {
    std::array<ParamEntry, PARAM_COUNT> parameter_table{};
    WorkingValues working{};
    std::array<std::string, 9> pip_patterns{}; // by pip count; cell digits 1-9
    std::string tile_list;                     // 28 tiles as 56 digits
};

// Fills pip_patterns (entries 1 to 8) and tile_list, then for rows 0 to 10 sets
// `value` from the working value and name, min, max and step from the fixed table.
void init_parameter_table(ParameterState& state);

// Copies `value` of rows 0 to 10 into the working values.
void apply_parameters(ParameterState& state);

// The factory working values (height_mm is not among them and is left alone).
void set_factory_working_values(WorkingValues& working);

} // namespace domino
