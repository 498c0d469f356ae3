// The plan of a whole set cut from one board (`set --sheet WxH`): the
// options of the board, the tabs and the outline cutter with their limits,
// and the one check of them all before any file is written: the gap, the
// tabs, the board's thickness and whether the 28 tiles fit. The plan holds
// what every file of the board reads: the layout, the tiles' designs and
// their tabs.
#pragma once

#include "export/sheet_svg.h"
#include "geometry/sheet_layout.h"
#include "params/parameter_table.h"
#include "toolpath/gcode_settings.h"
#include "toolpath/tile_outline.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace domino {

// The limits of the board's options, for the command line's checks and help.
namespace sheet_limits {
constexpr double min_stock_mm = 1, max_stock_mm = 100;
constexpr double min_cut_through_mm = 0, max_cut_through_mm = 2;
constexpr int min_tabs = 0; // up to max_tabs
constexpr double min_tab_width_mm = 0.5, max_tab_width_mm = 20;
constexpr double min_tab_height_mm = 0.1, max_tab_height_mm = 20; // and less than the stock
constexpr double max_gap_mm = 100;                                // at least min_sheet_gap_mm
} // namespace sheet_limits

struct SheetOptions {
    SheetSize sheet{};
    std::optional<double> gap_mm; // nothing: default_sheet_gap_mm of the outline cutter
    double stock_mm = 10;
    double cut_through_mm = 0.2;
    int tabs = 4;
    double tab_width_mm = 3;
    double tab_height_mm = 1;
    std::optional<double> outline_cutter_mm; // nothing: the pockets' cutter
    bool sheet_only = false;                 // the board's files alone, not each tile's
};

struct SheetPlan {
    SheetLayout layout;
    std::vector<SheetTile> tiles; // in the set's order, laid out
    std::vector<TileTab> tabs;    // the same on every tile
    double outline_cutter_mm = 0;
};

// The plan of the set of `params` on the board of `options`, the pockets'
// cutter `cutter_mm`; or the one line that refuses it: a gap narrower than
// the outline cutter plus 1 mm, tabs as high as the board or crowding a
// side, or a board the tiles do not fit on (naming the smallest that holds
// them and how many fit).
std::variant<SheetPlan, std::string> plan_sheet(const ParameterState& params, const SheetOptions& options,
                                                double cutter_mm, const DesignDepths& depths);

// The settings of the outline program: the G-code settings' feeds, heights,
// spindle and ramp angle (`usable`), the board's own options, the outline
// cutter of the plan; the step-down left at its default (half the outline
// cutter) for the caller to set.
OutlineSettings board_outline_settings(const SheetPlan& plan, const SheetOptions& sheet, const GcodeSettings& usable);

} // namespace domino
