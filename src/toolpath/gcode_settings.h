// How a G-code program mills, in one owner: the settings with their factory
// values, the range each is kept in, and the settings as a program uses them.
// The command line reads its options' ranges and the help its factory values
// and limits from here (by milling::Option, the order the help lists them),
// so that no number of a setting is written twice.
#pragma once

#include "params/parameter_options.h"

#include <array>
#include <cstdint>

namespace domino {

// A G-code program larger than this is not written (the export goes on without it).
constexpr std::uint64_t max_gcode_bytes = std::uint64_t{ 256 } << 20;

// The controller a G-code program is written for; the value is the one the
// command line's words stand for.
enum class GcodeDialect { grbl = 0, linuxcnc = 1 };

// Where X0 Y0 of a G-code program lies: the one-bit file's picture's
// lower-left corner or centre, or the tile's lower-left corner, where a user
// zeroes on the blank.
enum class GcodeOrigin { lower_left = 0, centre = 1, tile = 2 };

// What a program mills: the tile's design with the user's cutter, or the
// template's white pixels with the head.
enum class GcodeToolpath { pockets = 0, template_path = 1 };

// How each layer of a pocket is entered.
enum class PocketEntry { helix = 0, ramp = 1, plunge = 2 };

// Climb milling turns counter-clockwise around a pocket (G3) with a
// clockwise spindle: the wall on the cutter's right, each tooth entering the
// chip at its thickest. Conventional milling turns clockwise (G2). (Around
// the outside of a part it is the other way round.)
enum class MillingDirection { climb = 0, conventional = 1 };

// How the G-code program mills: depths, layers, feeds, heights and the
// frame. The command line keeps every value within its range.
struct GcodeSettings {
    double depth_mm = 1;             // the pips, below the top face
    double separator_depth_mm = 0.5; // the separator, below the top face
    double step_down_mm = 0;         // mm per layer at most; 0: half the cutter (the template: the head)
    double feed_mm_per_min = 300;    // cuts
    double plunge_mm_per_min = 100;  // every descent into the stock
    double spindle_rpm = 10000;      // 0: no spindle commands and no dwell
    double safe_z_mm = 5;            // between elements, above the top face
    double retract_mm = 0.5;         // inside an element, above the top face; at most the safe Z
    double dwell_s = 2;              // after the spindle starts
    GcodeDialect dialect = GcodeDialect::grbl;
    GcodeOrigin origin = GcodeOrigin::tile;
    GcodeToolpath toolpath = GcodeToolpath::pockets;
    double cutter_mm = 0;         // the pockets' end mill; 0: the head diameter
    double stepover_percent = 45; // of the cutter, between the pockets' rings
    PocketEntry entry = PocketEntry::helix;
    double ramp_angle_deg = 3; // the steepest descent of a helix or ramp
    MillingDirection direction = MillingDirection::climb;
    double flutes = 2; // of the cutter, for the chip load of the comment block
};

// The values a setting is kept in, both ends included.
struct SettingRange {
    double min = 0;
    double max = 0;
    double least_above_zero = 0; // a value other than 0 is at least this
    bool whole = false;          // only whole numbers
};

// The range of each setting by its option. The dialect, the tool path, the
// origin, the entry and the direction are their enums' values; the cutter's
// 0 (the head) and the step-down's 0 (half the cutter) lie outside their
// range and is only ever the factory value; the retract height is at most
// the safe Z as well.
constexpr std::array<SettingRange, milling::count> gcode_setting_ranges = { {
    { 0, 1 },          // dialect
    { 0, 1 },          // toolpath
    { 0, 2 },          // origin
    { 0.01, 50 },      // cutter
    { 5, 100 },        // stepover
    { 0, 2 },          // entry
    { 0.5, 30 },       // ramp angle
    { 0, 1 },          // direction
    { 1, 8, 0, true }, // flutes
    { 0.001, 50 },     // depth
    { 0.001, 50 },     // separator depth
    { 0.001, 50 },     // step-down
    { 1, 100000 },     // feed
    { 1, 100000 },     // plunge
    { 0, 100000, 1 },  // spindle: 0 or at least 1, never a speed that rounds to S0
    { 0, 60 },         // dwell
    { 0.1, 100 },      // safe Z
    { 0.01, 100 },     // retract
} };

// The value of one setting (an enum as its number).
double gcode_setting(const GcodeSettings& settings, milling::Option option);
// Sets one setting to `value` (an enum by its number: 0 or anything else).
void set_gcode_setting(GcodeSettings& settings, milling::Option option, double value);

// The settings as a program uses them: every value within its range (a
// caller that passes others gets them clamped, NaN the factory value), the
// retract height at most the safe Z, the cutter the head diameter where it
// is 0 (within the cutter's range), and the step-down given a value: half
// the cutter (the template's: half the head) where it is 0, at least one unit of the moves
// (0.0001 mm), which is what a head too small for the step-down's range
// (only an edited settings file gives one) still gets.
GcodeSettings usable_gcode_settings(GcodeSettings settings, double head_mm);

} // namespace domino
