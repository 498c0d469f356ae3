// The settings file "domino.set": its text (eleven values in the plain number
// format, CR LF after each), the reading of that text, the load at start-up,
// the atomic save and the factory reset. Calls base/text_files for the file itself.
#include "params/settings.h"

#include "base/numeric.h"
#include "base/text_files.h"
#include "params/number_format.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace domino {

namespace {

// The most of the settings file that a load reads: far beyond the eleven
// numbers at its front, and small enough that a huge file costs little.
constexpr std::uint64_t settings_read_bytes = std::uint64_t{ 16 } * 1024 * 1024;

// The main loop stores twice the width as the height on every pass, so a
// width whose double overflows a single would fail at once, and so would one
// whose saved form reads back as such a width (the plain format rounds
// 1.7014117E+38 up to 2^127). Refusing both on reading keeps every loaded
// file loadable again after it has been saved.
bool width_too_large(float width_mm)
{
    const auto doubled_overflows = [](float width) {
        return overflows_single(2.0 * static_cast<double>(width)) || !std::isfinite(width);
    };
    if (doubled_overflows(width_mm))
        return true;
    const std::string saved = format_plain_number(width_mm);
    std::size_t position = 0;
    return doubled_overflows(read_plain_number(saved, position).single);
}

} // namespace

std::optional<std::array<float, PARAM_COUNT>> parse_settings(std::string_view text)
{
    std::array<float, PARAM_COUNT> values{};
    std::size_t position = 0;
    for (float& value : values) {
        const ReadNumber number = read_plain_number(text, position);
        if (!number.found || number.too_large)
            return std::nullopt;
        value = number.single;
    }
    if (width_too_large(values[row::width_mm]))
        return std::nullopt;
    return values;
}

std::string settings_text(const ParameterState& state)
{
    std::string text;
    for (const ParamEntry& entry : state.parameter_table) {
        text += format_plain_number(entry.value);
        text += "\r\n";
    }
    return text;
}

bool load_settings(ParameterState& state)
{
    std::string text;
    try {
        // Only the start is read: the eleven numbers stand at the front, and
        // whatever follows them, however long, is ignored.
        text = read_file_start(std::string(settings_file_name), settings_read_bytes);
    } catch (const FileError&) {
        return false;
    }
    const auto values = parse_settings(text);
    if (!values)
        return false;
    for (std::size_t i = 0; i < values->size(); ++i)
        state.parameter_table[i].value = (*values)[i];
    apply_parameters(state);
    return true;
}

void save_settings(const ParameterState& state)
{
    replace_file_atomically(std::string(settings_file_name), settings_text(state));
}

void restore_factory_settings(ParameterState& state)
{
    set_factory_working_values(state.working);
    init_parameter_table(state);
    save_settings(state);
}

} // namespace domino
