// The head's real pitch: the head diameter as the user gave it and the
// resolution that makes image programs import the bitmap files at true size;
// and the G-code program's settings. Which files an export writes is
// ExportOptions' (export/export_options.h).
#pragma once

#include <cstdint>

namespace domino {

// A G-code program larger than this is not written (the export goes on without it).
constexpr std::uint64_t max_gcode_bytes = std::uint64_t{ 256 } << 20;

// The controller a G-code program is written for; the value is the one the
// command line's words stand for.
enum class GcodeDialect { grbl = 0, linuxcnc = 1 };

// Where X0 Y0 of a G-code program lies on the one-bit file's picture.
enum class GcodeOrigin { lower_left = 0, centre = 1 };

// How the G-code program mills: depths, layers, feeds, heights and the
// frame. The command line keeps every value within its limits.
struct GcodeSettings {
    double depth_mm = 1;             // the pips, below the top face
    double separator_depth_mm = 0.5; // the separator, below the top face
    double step_down_mm = 0;         // mm per layer at most; 0: half the head diameter
    double feed_mm_per_min = 300;    // cuts
    double plunge_mm_per_min = 100;  // every descent into the stock
    double spindle_rpm = 10000;      // 0: no spindle commands and no dwell
    double safe_z_mm = 5;            // between elements, above the top face
    double retract_mm = 0.5;         // inside an element, above the top face
    double dwell_s = 2;              // after the spindle starts
    GcodeDialect dialect = GcodeDialect::grbl;
    GcodeOrigin origin = GcodeOrigin::lower_left;
};

// The resolution fields of the headers without true_resolution, whatever the head.
constexpr std::uint32_t default_resolution_px_per_m = 2834;

// The head diameter in mm as the user gave it: the shortest decimal that
// reads back as the stored single (0.15 for the single nearest 0.15, which
// is 0.15000000596...), so that 198 pixels make 29.7 mm and not 29.700001.
double head_diameter_mm(float tool_diameter_mm);

// round(1000 / d) pixels per metre (ties to even), d the head diameter in mm:
// 6667 for 0.15 mm, 10000 for 0.1 mm. A diameter so small that the count
// does not fit the 32-bit field gives its largest value; one of 0 or less,
// or not finite (no picture is written for it), the default.
std::uint32_t true_resolution_px_per_m(float tool_diameter_mm);

} // namespace domino

// ExportOptions, for the files that still look for it here.
#include "export/export_options.h" // NOLINT(misc-header-include-cycle)
