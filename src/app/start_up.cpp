// The one start-up of the window and the command line, in the order the
// window has always started: the console, the circle table, the settings
// (with the factory settings where none can be read), the table, then the
// command line's values on top. Calls the settings and the table of params/,
// the circle table of geometry/ and the tile frame of export/.
#include "app/start_up.h"

#include "params/drawn_values.h"
#include "params/settings.h"

namespace domino {

StartOutcome start_program(Console& console, ProgramState& state, const StartValues& start)
{
    ParameterState& params = state.params;
    console.open_console();
    build_circle_table(state.geometry.circle_table);
    state.exports.options = start.export_options;
    if (!load_settings(params)) {
        if (start.missing_settings == MissingSettings::write_factory_file) {
            restore_factory_settings(params);
            return StartOutcome::restart_first;
        }
        set_factory_working_values(params.working);
    }
    init_parameter_table(params);
    if (start.line != nullptr) {
        apply_option_values(*start.line, params);
        if (start.line->save)
            save_start_values(params);
    }
    state.frame = build_tile_frame(params.working);
    return StartOutcome::started;
}

void save_start_values(ParameterState& params)
{
    auto& table = params.parameter_table;
    table[row::height_mm].value = drawn_height_mm(table[row::width_mm].value);
    try {
        save_settings(params);
    } catch (FileError& failure) {
        failure.file_name = std::string(settings_file_name);
        throw;
    }
}

std::string failure_line(const FileError& failure)
{
    if (failure.file_name.empty())
        return "domino: " + failure.text;
    return "domino: " + failure.file_name + ": " + failure.text;
}

} // namespace domino
