// The G-code settings as a program uses them: every value clamped into its
// range, NaN as the factory value, the retract height at most the safe Z,
// the step-down half the head where it is 0 and never below one unit; and
// every option reaches its own setting.
#include "toolpath/gcode_settings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace domino {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(GcodeSettingsTest, TheFactoryValuesLieInsideTheirRanges)
{
    const GcodeSettings factory;
    for (std::size_t i = 0; i < milling::count; ++i) {
        const auto option = static_cast<milling::Option>(i);
        const double value = gcode_setting(factory, option);
        SCOPED_TRACE(milling_options[i].name);
        if (option == milling::step_down || option == milling::cutter) {
            EXPECT_EQ(value, 0) << "half the cutter, the head";
            continue;
        }
        EXPECT_GE(value, gcode_setting_ranges[i].min);
        EXPECT_LE(value, gcode_setting_ranges[i].max);
    }
    EXPECT_LE(factory.retract_mm, factory.safe_z_mm);
}

TEST(GcodeSettingsTest, EveryOptionSetsItsOwnSetting)
{
    for (std::size_t i = 0; i < milling::count; ++i) {
        const auto option = static_cast<milling::Option>(i);
        SCOPED_TRACE(milling_options[i].name);
        GcodeSettings settings;
        set_gcode_setting(settings, option, 1);
        EXPECT_EQ(gcode_setting(settings, option), 1);
        for (std::size_t other = 0; other < milling::count; ++other) {
            if (other == i)
                continue;
            EXPECT_EQ(gcode_setting(settings, static_cast<milling::Option>(other)),
                      gcode_setting(GcodeSettings{}, static_cast<milling::Option>(other)))
                << milling_options[other].name;
        }
    }
}

TEST(GcodeSettingsTest, UsableSettingsLieInsideTheirRanges)
{
    GcodeSettings wild;
    wild.depth_mm = 80;
    wild.separator_depth_mm = nan;
    wild.feed_mm_per_min = 0;
    wild.plunge_mm_per_min = 1e9;
    wild.spindle_rpm = -5;
    wild.safe_z_mm = 0.2;
    wild.retract_mm = 3; // above the safe Z
    wild.dwell_s = nan;
    const GcodeSettings usable = usable_gcode_settings(wild, 0.15);
    EXPECT_EQ(usable.depth_mm, 50);
    EXPECT_EQ(usable.separator_depth_mm, 0.5) << "NaN is the factory value";
    EXPECT_EQ(usable.step_down_mm, 0.075) << "half the head";
    EXPECT_EQ(usable.feed_mm_per_min, 1);
    EXPECT_EQ(usable.plunge_mm_per_min, 100000);
    EXPECT_EQ(usable.spindle_rpm, 0);
    EXPECT_EQ(usable.safe_z_mm, 0.2);
    EXPECT_EQ(usable.retract_mm, 0.2) << "at most the safe Z";
    EXPECT_EQ(usable.dwell_s, 2);
}

TEST(GcodeSettingsTest, TheStepDownIsNeverBelowOneUnit)
{
    GcodeSettings template_path;
    template_path.toolpath = GcodeToolpath::template_path;
    EXPECT_EQ(usable_gcode_settings(template_path, 0.00002).step_down_mm, 0.0001)
        << "half of a head only an edited settings file gives";
    EXPECT_EQ(usable_gcode_settings(template_path, nan).step_down_mm, 0.0001);
    // The pockets' cutter is the head, within the cutter's range, and their
    // step-down half of it.
    EXPECT_EQ(usable_gcode_settings(GcodeSettings{}, 0.15).cutter_mm, 0.15);
    EXPECT_EQ(usable_gcode_settings(GcodeSettings{}, 0.15).step_down_mm, 0.075);
    EXPECT_EQ(usable_gcode_settings(GcodeSettings{}, 0.00002).cutter_mm, 0.01);
    EXPECT_EQ(usable_gcode_settings(GcodeSettings{}, 0.00002).step_down_mm, 0.005);
    GcodeSettings cutter;
    cutter.cutter_mm = 3.175;
    EXPECT_EQ(usable_gcode_settings(cutter, 0.15).step_down_mm, 3.175 / 2);
    GcodeSettings given;
    given.step_down_mm = 0.4;
    EXPECT_EQ(usable_gcode_settings(given, 0.15).step_down_mm, 0.4) << "a given step-down stays";
}

} // namespace
} // namespace domino
