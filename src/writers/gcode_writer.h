// The G-code program among the writers of an export (writers/file_writer.h),
// named from the picture, made from the record's elements and runs by
// make_gcode_program (writers/gcode_program), left out beyond its limit and
// for a picture of no pixel.
#pragma once

#include "toolpath/gcode_settings.h"
#include "writers/file_writer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace domino {

// Shown at row 3, column 1 in red when the program of a tile is left out,
// alone or together with the SVG.
constexpr std::string_view gcode_skipped_message = "G-KOD NEM MENTHETO: tul nagy";
constexpr std::string_view gcode_and_svg_skipped_message = "SVG ES G-KOD NEM MENTHETO: tul nagy";
// The reason given outside the window.
constexpr std::string_view gcode_skipped_reason = "not written, the G-code program would exceed 256 MiB";

struct GcodeWriter {
    struct Options {
        GcodeSettings settings{};
        std::uint64_t max_bytes = max_gcode_bytes;
    };
    // The program's ending for its dialect: ".nc" for GRBL, ".ngc" for LinuxCNC.
    static std::string_view extension(GcodeDialect dialect)
    {
        return dialect == GcodeDialect::linuxcnc ? ".ngc" : ".nc";
    }
    static const std::string& name(const FilePicture& picture) { return picture.names.program; }
    static Rendered render(const WriterInput& input, const Options& options);
};

} // namespace domino
