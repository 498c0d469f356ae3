// The DXF of the set on its board, set_sheet.dxf, for a CAM program that
// cuts the board itself: the board's edge on BOARD, each tile's outline on
// OUTLINES (the rectangle the outline program cuts around, the cutter
// outside it), the tabs that hold a tile on TABS (across the cut, as wide as
// a tab is at its narrowest), each tile's name on NAMES, and every tile's
// design on the design's layers of a tile's own DXF (PIPS_<depth>MM,
// SEPARATOR_<depth>MM; writers/dxf_design_layers). The frame is the
// programs' own: millimetres, Y up, X0 Y0 the board's lower-left corner.
// Every entity of a tile carries its name in the XDATA of the program, its
// design's entities the element number too.
#pragma once

#include "geometry/sheet_layout.h"
#include "geometry/tile_design.h"

#include <string>
#include <string_view>
#include <vector>

namespace domino {

constexpr std::string_view sheet_dxf_name = "set_sheet.dxf";

// The document: tile k named names[k], of the design designs[k] (laid out,
// its lower-left corner at the origin), at corner k of `layout`; its tabs
// across a cut of `outline_cutter_mm`; the design's layers named after
// `depths`.
std::string sheet_dxf_document(const SheetLayout& layout, const std::vector<std::string>& names,
                               const std::vector<TileDesign>& designs, const std::vector<TileTab>& tabs,
                               double outline_cutter_mm, const DesignDepths& depths);

} // namespace domino
