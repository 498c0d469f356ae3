// The settings file "domino.set": eleven values in the plain number format,
// CR LF line ends. Loading fails as a value (the caller restores the factory
// settings and restarts); saving fails as a FileError.
#pragma once

#include "params/parameter_table.h"

#include <array>
#include <optional>
#include <string_view>

namespace domino {

constexpr std::string_view settings_file_name = "domino.set";

// The eleven values of a settings file's text, or nothing when the text has
// fewer than eleven numbers, a number too large for single precision, or a
// width so large that twice it overflows single precision.
std::optional<std::array<float, PARAM_COUNT>> parse_settings(std::string_view text);

// The file content for the table's values.
std::string settings_text(const ParameterState& state);

// Reads "domino.set" into the table values and applies them to the working
// values. Returns false (changing nothing) when the file is missing,
// unreadable or incomplete.
bool load_settings(ParameterState& state);

// Writes the table values to "domino.set", replacing it atomically. Throws FileError.
void save_settings(const ParameterState& state);

// The factory values into the working values, then into the table, then the
// file. The caller restarts the program afterwards. Throws FileError.
void restore_factory_settings(ParameterState& state);

} // namespace domino
