// The G-code of an export now lives in export/gcode_export.h (the tee and
// the write) and writers/gcode_program.h (the program); this forwarding
// header keeps the code that includes it compiling until it includes those.
#pragma once

#include "export/gcode_export.h"
#include "writers/gcode_program.h"
