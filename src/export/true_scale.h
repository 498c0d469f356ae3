// The G-code program's settings; the head's real pitch (writers/head_pitch.h)
// and which files an export writes (export/export_options.h), for the files
// that still look for them here.
#pragma once

#include "writers/head_pitch.h"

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

} // namespace domino

// ExportOptions, for the files that still look for it here.
#include "export/export_options.h" // NOLINT(misc-header-include-cycle)
