// The G-code program among the writers of an export (export/file_writer.h):
// with --gcode, named from the picture, made from the record's elements and
// runs by make_gcode_program (export/gcode_file), left out beyond its limit.
#pragma once

#include "export/file_writer.h"

#include <string>

namespace domino {

struct GcodeWriter {
    static bool wanted(const ExportOptions& options) { return options.gcode; }
    static const std::string& name(const FilePicture& picture) { return picture.names.program; }
    static Rendered render(const WriterInput& input);
};

} // namespace domino
