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

} // namespace

double gcode_setting(const GcodeSettings& settings, milling::Option option)
{
    switch (option) {
    case milling::dialect:
        return static_cast<double>(settings.dialect);
    case milling::origin:
        return static_cast<double>(settings.origin);
    case milling::depth:
        return settings.depth_mm;
    case milling::separator_depth:
        return settings.separator_depth_mm;
    case milling::step_down:
        return settings.step_down_mm;
    case milling::feed:
        return settings.feed_mm_per_min;
    case milling::plunge:
        return settings.plunge_mm_per_min;
    case milling::spindle:
        return settings.spindle_rpm;
    case milling::dwell:
        return settings.dwell_s;
    case milling::safe_z:
        return settings.safe_z_mm;
    case milling::retract:
        return settings.retract_mm;
    case milling::count:
        break;
    }
    return 0;
}

void set_gcode_setting(GcodeSettings& settings, milling::Option option, double value)
{
    switch (option) {
    case milling::dialect:
        settings.dialect = value != 0 ? GcodeDialect::linuxcnc : GcodeDialect::grbl;
        return;
    case milling::origin:
        settings.origin = value != 0 ? GcodeOrigin::centre : GcodeOrigin::lower_left;
        return;
    case milling::depth:
        settings.depth_mm = value;
        return;
    case milling::separator_depth:
        settings.separator_depth_mm = value;
        return;
    case milling::step_down:
        settings.step_down_mm = value;
        return;
    case milling::feed:
        settings.feed_mm_per_min = value;
        return;
    case milling::plunge:
        settings.plunge_mm_per_min = value;
        return;
    case milling::spindle:
        settings.spindle_rpm = value;
        return;
    case milling::dwell:
        settings.dwell_s = value;
        return;
    case milling::safe_z:
        settings.safe_z_mm = value;
        return;
    case milling::retract:
        settings.retract_mm = value;
        return;
    case milling::count:
        return;
    }
}

GcodeSettings usable_gcode_settings(GcodeSettings s, double head_mm)
{
    const GcodeSettings factory;
    s.depth_mm = within(s.depth_mm, milling::depth, factory.depth_mm);
    s.separator_depth_mm = within(s.separator_depth_mm, milling::separator_depth, factory.separator_depth_mm);
    if (!(s.step_down_mm > 0))
        s.step_down_mm = std::isfinite(head_mm) ? head_mm / 2 : 0;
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
