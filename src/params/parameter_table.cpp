// The parameter table: its fixed rows (labels, limits, steps), the two copy
// procedures between the table and the working values, the factory values,
// and the fixed pip patterns and tile list. Calls nothing outside this module.
#include "params/parameter_table.h"

#include <string_view>

namespace domino {

const std::array<float WorkingValues::*, PARAM_COUNT> working_value_of_row = {
    &WorkingValues::upper_pips,   &WorkingValues::lower_pips,        &WorkingValues::width_mm,
    &WorkingValues::height_mm,    &WorkingValues::separator_percent, &WorkingValues::pip_spacing,
    &WorkingValues::pip_size,     &WorkingValues::tool_diameter_mm,  &WorkingValues::pip_type,
    &WorkingValues::separator_px, &WorkingValues::orientation,
};

namespace {

struct RowDefinition {
    std::string_view name;
    float min;
    float max;
    float step;
};

// The labels of rows 6, 8 and 10 carry trailing blanks so that every label
// of the lower block is 18 characters wide on the status screen. The decimal
// constants are float literals, so each is the nearest single.
constexpr std::array<RowDefinition, PARAM_COUNT> row_definitions = { {
    { "fenti pontok szama(0-6)", 0.0f, 8.0f, 1.0f },
    { "lenti pontok szama(0-6)", 0.0f, 8.0f, 1.0f },
    { "egesz kep X-kiterjedes(mm)", 0.0f, 1000.0f, 0.5f },
    { "egesz kep Y-kiterjedes(mm)", 0.0f, 1000.0f, 0.5f },
    { "elvalaszto %-ban(0-100)", 0.0f, 100.0f, 5.0f },
    { "pontok tavolsaga(0.1-2)", 0.1f, 2.0f, 0.05f },
    { "pontok nagysag    ", 0.1f, 1000.0f, 1.0f },
    { "marofej atmero(mm)", 0.01f, 0.5f, 0.01f },
    { "pont tipusa       ", 1.0f, 2.0f, 1.0f },
    { "elvalaszto px szel", 0.0f, 1000.0f, 1.0f },
    { "allo/fekvo        ", 0.0f, 1.0f, 1.0f },
} };

} // namespace

void init_parameter_table(ParameterState& state)
{
    auto& patterns = state.pip_patterns;
    patterns[1] = "5";
    patterns[2] = "37";
    patterns[3] = "357";
    patterns[4] = "1379";
    // Five is the four corners and then the centre: the drawing numbers the
    // pips in this order.
    patterns[5] = patterns[4] + "5";
    patterns[6] = "134679";
    patterns[7] = "1234679";
    patterns[8] = "12346789";

    state.tile_list = std::string("00010203040506") + "11121314151622" + "23242526333435" + "36444546555666";

    for (std::size_t i = 0; i < row_definitions.size(); ++i) {
        ParamEntry& entry = state.parameter_table[i];
        const RowDefinition& definition = row_definitions[i];
        entry.value = state.working.*working_value_of_row[i];
        entry.name = definition.name;
        entry.min = definition.min;
        entry.max = definition.max;
        entry.step = definition.step;
    }
}

void apply_parameters(ParameterState& state)
{
    for (std::size_t i = 0; i < working_value_of_row.size(); ++i)
        state.working.*working_value_of_row[i] = state.parameter_table[i].value;
}

void set_factory_working_values(WorkingValues& working)
{
    working.upper_pips = 3.0f;
    working.lower_pips = 4.0f;
    working.width_mm = 15.0f;
    working.separator_percent = 60.0f;
    working.pip_spacing = 0.9f;
    working.pip_size = 12.0f;
    working.tool_diameter_mm = 0.15f;
    working.pip_type = static_cast<float>(PipType::round);
    working.separator_px = 4.0f;
    working.orientation = static_cast<float>(Orientation::lying);
}

} // namespace domino
