// The plan of a set on one board (export/sheet_set.h).
#include "export/sheet_set.h"

namespace domino {

std::variant<SheetPlan, std::string> plan_sheet(const ParameterState& params, const SheetOptions& options,
                                                double cutter_mm, const DesignDepths& depths)
{
    const double outline_cutter = options.outline_cutter_mm.value_or(cutter_mm);
    const double gap = options.gap_mm.value_or(default_sheet_gap_mm(outline_cutter));
    if (!(gap >= min_sheet_gap_mm(outline_cutter)))
        return "--gap " + sheet_number_text(gap) + ": expected at least the outline cutter plus 1 mm (" +
               sheet_number_text(min_sheet_gap_mm(outline_cutter)) + ")";
    if (options.tabs > 0 && !(options.tab_height_mm < options.stock_mm))
        return "--tab-height " + sheet_number_text(options.tab_height_mm) +
               ": expected less than the board's thickness (--stock " + sheet_number_text(options.stock_mm) + ")";

    SheetPlan plan;
    plan.tiles = set_tiles(params, depths);
    if (plan.tiles.empty())
        return std::string("the tile list holds no tile");
    const TileDesign& first = plan.tiles.front().design;
    if (const std::optional<std::string> crowded =
            tab_refusal(first.width_mm, first.height_mm, options.tabs, options.tab_width_mm, outline_cutter))
        return "--tabs " + std::to_string(options.tabs) + ": " + *crowded;
    auto laid = lay_out_sheet(options.sheet, gap, first.width_mm, first.height_mm, plan.tiles.size());
    if (SheetRefusal* refusal = std::get_if<SheetRefusal>(&laid))
        return std::move(refusal->message);
    plan.layout = std::move(std::get<SheetLayout>(laid));
    plan.tabs = tile_tabs(first.width_mm, first.height_mm, options.tabs, options.tab_width_mm);
    plan.outline_cutter_mm = outline_cutter;
    return plan;
}

// The settings of the outline program: the G-code settings' feeds, heights,
// spindle and ramp angle, the board's own options, the outline cutter of the
// plan.
OutlineSettings board_outline_settings(const SheetPlan& plan, const SheetOptions& sheet, const GcodeSettings& usable)
{
    OutlineSettings s;
    s.cutter_mm = plan.outline_cutter_mm;
    s.stock_mm = sheet.stock_mm;
    s.cut_through_mm = sheet.cut_through_mm;
    s.tabs = sheet.tabs;
    s.tab_width_mm = sheet.tab_width_mm;
    s.tab_height_mm = sheet.tab_height_mm;
    s.climb = usable.direction == MillingDirection::climb;
    s.ramp_angle_deg = usable.ramp_angle_deg;
    s.feed_mm_per_min = usable.feed_mm_per_min;
    s.plunge_mm_per_min = usable.plunge_mm_per_min;
    s.spindle_rpm = usable.spindle_rpm;
    s.dwell_s = usable.dwell_s;
    s.safe_z_mm = usable.safe_z_mm;
    s.retract_mm = usable.retract_mm;
    return s;
}

} // namespace domino
