// The G-code settings by option, and the settings as a program uses them
// (toolpath/gcode_settings.h).
#include "toolpath/gcode_settings.h"

#include "toolpath/moves.h"

#include <algorithm>
#include <cmath>

namespace domino {

namespace {

// A value inside [low, high]; NaN gives `fallback`.
double within(double value, double low, double high, double fallback)
{
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, low, high);
}

double within(double value, milling::Option option, double fallback)
{
    const SettingRange& range = gcode_setting_ranges[option];
    return within(value, range.min, range.max, fallback);
}

// The number an option sets; none for the enums.
double GcodeSettings::*number_of(milling::Option option)
{
    switch (option) {
    case milling::depth:
        return &GcodeSettings::depth_mm;
    case milling::separator_depth:
        return &GcodeSettings::separator_depth_mm;
    case milling::step_down:
        return &GcodeSettings::step_down_mm;
    case milling::feed:
        return &GcodeSettings::feed_mm_per_min;
    case milling::plunge:
        return &GcodeSettings::plunge_mm_per_min;
    case milling::spindle:
        return &GcodeSettings::spindle_rpm;
    case milling::dwell:
        return &GcodeSettings::dwell_s;
    case milling::safe_z:
        return &GcodeSettings::safe_z_mm;
    case milling::retract:
        return &GcodeSettings::retract_mm;
    case milling::cutter:
        return &GcodeSettings::cutter_mm;
    case milling::stepover:
        return &GcodeSettings::stepover_percent;
    case milling::ramp_angle:
        return &GcodeSettings::ramp_angle_deg;
    case milling::flutes:
        return &GcodeSettings::flutes;
    case milling::dialect:
    case milling::toolpath:
    case milling::origin:
    case milling::entry:
    case milling::direction:
    case milling::count:
        break;
    }
    return nullptr;
}

} // namespace

double gcode_setting(const GcodeSettings& settings, milling::Option option)
{
    switch (option) {
    case milling::dialect:
        return static_cast<double>(settings.dialect);
    case milling::toolpath:
        return static_cast<double>(settings.toolpath);
    case milling::origin:
        return static_cast<double>(settings.origin);
    case milling::entry:
        return static_cast<double>(settings.entry);
    case milling::direction:
        return static_cast<double>(settings.direction);
    default:
        break;
    }
    double GcodeSettings::*const field = number_of(option);
    return field != nullptr ? settings.*field : 0;
}

void set_gcode_setting(GcodeSettings& settings, milling::Option option, double value)
{
    switch (option) {
    case milling::dialect:
        settings.dialect = value != 0 ? GcodeDialect::linuxcnc : GcodeDialect::grbl;
        return;
    case milling::toolpath:
        settings.toolpath = value != 0 ? GcodeToolpath::template_path : GcodeToolpath::pockets;
        return;
    case milling::origin:
        settings.origin = value == 1 ? GcodeOrigin::centre : value == 2 ? GcodeOrigin::tile : GcodeOrigin::lower_left;
        return;
    case milling::entry:
        settings.entry = value == 1 ? PocketEntry::ramp : value == 2 ? PocketEntry::plunge : PocketEntry::helix;
        return;
    case milling::direction:
        settings.direction = value != 0 ? MillingDirection::conventional : MillingDirection::climb;
        return;
    default:
        break;
    }
    if (double GcodeSettings::*const field = number_of(option); field != nullptr)
        settings.*field = value;
}

GcodeSettings usable_gcode_settings(GcodeSettings s, double head_mm)
{
    const GcodeSettings factory;
    s.depth_mm = within(s.depth_mm, milling::depth, factory.depth_mm);
    s.separator_depth_mm = within(s.separator_depth_mm, milling::separator_depth, factory.separator_depth_mm);
    if (!(s.cutter_mm > 0))
        s.cutter_mm = std::isfinite(head_mm) && head_mm > 0 ? head_mm : gcode_setting_ranges[milling::cutter].min;
    s.cutter_mm = within(s.cutter_mm, milling::cutter, gcode_setting_ranges[milling::cutter].min);
    s.stepover_percent = within(s.stepover_percent, milling::stepover, factory.stepover_percent);
    s.ramp_angle_deg = within(s.ramp_angle_deg, milling::ramp_angle, factory.ramp_angle_deg);
    s.flutes = std::round(within(s.flutes, milling::flutes, factory.flutes));
    // The pockets' layers follow the cutter, the template's the head.
    const double layer_tool = s.toolpath == GcodeToolpath::pockets ? s.cutter_mm : head_mm;
    if (!(s.step_down_mm > 0))
        s.step_down_mm = std::isfinite(layer_tool) ? layer_tool / 2 : 0;
    const double one_unit_mm = 1 / tool_units_per_mm;
    s.step_down_mm = within(s.step_down_mm, one_unit_mm, gcode_setting_ranges[milling::step_down].max, one_unit_mm);
    s.feed_mm_per_min = within(s.feed_mm_per_min, milling::feed, factory.feed_mm_per_min);
    s.plunge_mm_per_min = within(s.plunge_mm_per_min, milling::plunge, factory.plunge_mm_per_min);
    s.spindle_rpm = within(s.spindle_rpm, milling::spindle, factory.spindle_rpm);
    s.safe_z_mm = within(s.safe_z_mm, milling::safe_z, factory.safe_z_mm);
    s.retract_mm = within(s.retract_mm, gcode_setting_ranges[milling::retract].min, s.safe_z_mm,
                          std::min(factory.retract_mm, s.safe_z_mm));
    s.dwell_s = within(s.dwell_s, milling::dwell, factory.dwell_s);
    return s;
}

} // namespace domino
