// The status screen: the parameter list, the further data about the files,
// the key legend, the layout banner with its icon, and the title line.
#pragma once

#include "bitmap/export.h"
#include "console/console.h"
#include "params/parameter_table.h"

#include <string_view>

namespace domino {

constexpr std::string_view program_title = "VUVADU-DOV avirezo rirozuv (Zembrovik2017)";

// Prints the panel over what is there (rebuilding the names and the bitmap
// size through build_export_names). Lines that can shrink are blanked to
// their end, so no tail of a longer earlier text stays visible.
void show_status_screen(Console& console, const ParameterState& params, int selected_row,
                        ExportNames& names, BitmapSize& size);

} // namespace domino
