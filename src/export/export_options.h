// What an export writes besides the two bitmap files as they always are:
// one owner for every opt-in output, its flag and its limit. The command
// line fills it from its option table; each writer reads its own part.
#pragma once

#include "export/sheet_set.h"
#include "toolpath/gcode_settings.h"
#include "writers/dxf_file.h"
#include "writers/head_pitch.h"
#include "writers/svg_file.h"

#include <cstdint>
#include <optional>

namespace domino {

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
    std::optional<SheetOptions> sheet;               // the set on one board (--sheet): its programs and picture
};

} // namespace domino
