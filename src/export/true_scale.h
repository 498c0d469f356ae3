// The opt-in outputs at the head's real pitch: which of them an export
// writes (the SVG, the true resolution, the G-code program and its values),
// the head diameter as the user gave it, and the resolution that makes image
// programs import the bitmap files at true size.
#pragma once

// The G-code settings have a header of their own; ExportOptions holds them.
#include "toolpath/gcode_settings.h"

#include <cstdint>

namespace domino {

// An SVG larger than this is not written (the export goes on without it).
constexpr std::uint64_t max_svg_bytes = std::uint64_t{ 256 } << 20;
// A DXF larger than this is not written either.
constexpr std::uint64_t max_dxf_bytes = std::uint64_t{ 256 } << 20;

// What an export writes besides the two bitmap files as they always are.
struct ExportOptions {
    bool svg = false;                                // the tool paths as dom1_UL.svg, in mm
    bool true_resolution = false;                    // both headers at round(1000 / d) px per metre
    std::uint64_t svg_max_bytes = max_svg_bytes;     // lower only in tests
    bool gcode = false;                              // the template milled as dom1_UL.nc or .ngc
    GcodeSettings gcode_settings{};                  // how it mills
    std::uint64_t gcode_max_bytes = max_gcode_bytes; // lower only in tests
    bool dxf = false;                                // pockets and passes as dom1_UL.dxf, in mm
    std::uint64_t dxf_max_bytes = max_dxf_bytes;     // lower only in tests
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
