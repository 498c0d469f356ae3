// The G-code program among the writers of an export (writers/file_writer.h),
// named from the picture, made from the record's elements and runs by
// make_gcode_program (export/gcode_file), left out beyond its limit.
#pragma once

#include "export/true_scale.h"
#include "writers/file_writer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace domino {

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
