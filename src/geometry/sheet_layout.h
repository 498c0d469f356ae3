// The set on one board: where each of the 28 tiles lies on a board of W x H
// mm, row by row from the board's lower-left corner in the set's order, and
// where the tabs that hold a tile in the board sit on its outline. The
// outline program, the pockets of the set and the picture of the board all
// read the positions here, so they agree to the last digit.
//
// The frame: millimetres, x to the right, y up, the origin at the board's
// lower-left corner (X0 Y0 of both programs), each tile laid out as the files
// lay it out (its outline from the design's laid_out).
#pragma once

#include "geometry/tile_design.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace domino {

struct SheetSize {
    double width_mm = 0;
    double height_mm = 0;

    friend bool operator==(const SheetSize&, const SheetSize&) = default;
};

// Millimetres as the messages of the board give them: fixed notation, the
// shortest that reads back ("2.15", "300").
std::string sheet_number_text(double value);

// A tile's name as the board's files write it: a name of the tile list
// holds digits only, and anything else is left out rather than written into
// the markup of the picture or a value line of the DXF.
std::string tile_name_text(std::string_view name);

// The sides a board may have, in millimetres.
constexpr double min_sheet_side_mm = 1;
constexpr double max_sheet_side_mm = 10000;

// "300x200" (or "300X200", "297.5x210"): two plain decimal numbers of
// millimetres, each from min_sheet_side_mm to max_sheet_side_mm; else the
// one-line refusal, which names the option and the text given.
std::variant<SheetSize, std::string> parse_sheet_size(std::string_view text);

// The gap between tiles and from the board's edge: at least the outline
// cutter plus 1 mm, so a web stays between two cuts; by default the cutter
// plus 2 mm.
double min_sheet_gap_mm(double outline_cutter_mm);
double default_sheet_gap_mm(double outline_cutter_mm);

// The tiles on the board: tile k at column k mod columns, row k div columns,
// its lower-left corner at gap + column (tile width + gap), gap + row (tile
// height + gap).
struct SheetLayout {
    SheetSize sheet{};
    double gap_mm = 0;
    double tile_width_mm = 0; // laid out
    double tile_height_mm = 0;
    std::size_t columns = 0;          // as many as the board's width holds
    std::size_t rows = 0;             // as many as the tiles need
    std::vector<DesignPoint> corners; // each tile's lower-left corner, in the set's order
};

// Why the tiles do not fit: the message (one line), the smallest board of
// the same arrangement (the columns the given width holds, or the squarest
// board where it holds none) and how many tiles the given board holds.
struct SheetRefusal {
    std::string message;
    SheetSize smallest{};
    std::size_t fitting = 0;
};

// The layout of `tile_count` tiles of `tile_width_mm` x `tile_height_mm` on
// `sheet` at `gap_mm`, or the refusal when they do not all fit (or a size is
// not a positive finite number).
std::variant<SheetLayout, SheetRefusal> lay_out_sheet(SheetSize sheet, double gap_mm, double tile_width_mm,
                                                      double tile_height_mm, std::size_t tile_count);

// The side of the outline a tab sits on, the tile laid out.
enum class OutlineSide { left, top, right, bottom };

// A tab of material left at the bottom of the cut so the tile stays in the
// board: `centre_mm` along its side from the tile's lower-left corner (y on
// the left and right sides, x on the top and bottom), `width_mm` wide at its
// narrowest, the middle of the cut.
struct TileTab {
    OutlineSide side = OutlineSide::left;
    double centre_mm = 0;
    double width_mm = 0;

    friend bool operator==(const TileTab&, const TileTab&) = default;
};

// The tabs allowed per tile.
constexpr int max_tabs = 8;

// `count` tabs spread over the two long sides of a tile of `width_mm` x
// `height_mm` (laid out): half on each, the first side taking the odd one
// (the left side standing, the bottom lying, which is where the standing
// left side turns to), each side's tabs evenly spaced about its middle. In
// the order left or bottom first, each side from its lower or left end.
std::vector<TileTab> tile_tabs(double width_mm, double height_mm, int count, double tab_width_mm);

// A rectangle of the board's frame: its lower-left corner and its size, mm.
struct SheetRect {
    double x_mm = 0;
    double y_mm = 0;
    double width_mm = 0;
    double height_mm = 0;
};

// Where a tab of the tile whose lower-left corner is `tile_corner` lies on
// the board: across the cut of a `cutter_mm` cutter outside the outline, as
// wide along the side as the tab is at its narrowest. The picture of the
// board and its DXF both draw it here.
SheetRect tab_footprint(const TileTab& tab, DesignPoint tile_corner, double tile_width_mm, double tile_height_mm,
                        double cutter_mm);

// The refusal of tabs that do not fit on a side: the cutter rises over
// tab width + cutter along its path, and at least 1 mm of cut stays between
// two tabs and between a tab and a corner; nothing when they fit.
std::optional<std::string> tab_refusal(double width_mm, double height_mm, int count, double tab_width_mm,
                                       double cutter_mm);

} // namespace domino
