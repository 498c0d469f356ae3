// The picture of the set on its board, set_sheet.svg: the board at true size
// in millimetres (its edge), and on it each tile's outline with its name,
// its pockets as the design has them and the tabs that hold it, as the
// outline program leaves them (each as wide as it is at its narrowest,
// across the cut). Y runs up from the board's lower-left corner, X0 Y0 of
// the programs, as an image viewer shows the picture.
#pragma once

#include "geometry/sheet_layout.h"
#include "geometry/tile_design.h"
#include "params/parameter_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace domino {

constexpr std::string_view sheet_svg_name = "set_sheet.svg";

// One tile of the set: its name ("34") and its design, laid out as the
// files lay it out, in its own frame (lower-left corner at the origin).
struct SheetTile {
    std::string name;
    TileDesign design;
};

// The designs of the set's tiles from the working values: the pip counts of
// each tile of the tile list in turn, the rest as `params.working` holds it.
std::vector<SheetTile> set_tiles(const ParameterState& params, const DesignDepths& depths);

// The document: tile k of `tiles` at corner k of `layout`, its tabs (from
// tile_tabs) across a cut of `outline_cutter_mm`.
std::string sheet_svg_document(const SheetLayout& layout, const std::vector<SheetTile>& tiles,
                               const std::vector<TileTab>& tabs, double outline_cutter_mm);

} // namespace domino
