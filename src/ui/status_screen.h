// The status screen: the parameter list, the further data about the files,
// the key legend, the layout banner with its icon, and the title line.
#pragma once

#include "base/program_title.h"
#include "console/console.h"
#include "export/tile_frame.h"
#include "params/parameter_table.h"

#include <cstddef>
#include <string_view>

namespace domino {

// Prints the panel over what is there: the parameter list from the table,
// the file names and the picture size from the frame it is given. Lines that
// can shrink are blanked to their end, so no tail of a longer earlier text
// stays visible.
void show_status_screen(Console& console, const ParameterState& params, int selected_row, const TileFrame& frame);

// The last `count` characters of a text as the console shows them (one per
// well-formed UTF-8 sequence, one per byte that is not part of one), never
// splitting a sequence; the whole text when it has fewer.
std::string_view last_characters(std::string_view utf8_text, std::size_t count);

// The small red icon of the lying layout: an arc about (50, 50) of radius 30
// from 70 to 180 degrees with a downward arrow head below its left end.
void draw_orientation_icon(Screen& screen);

} // namespace domino
