// Every file of an export written whole through the window's pace: under a
// temporary name beside its final one (base/output_file), flushed on the
// pace's worker so that the window answers during any flush, and renamed
// into place only when whole.
#pragma once

#include "base/output_file.h"
#include "writers/bmp_files.h"

#include <string>
#include <string_view>

namespace domino {

// Flushes `file` through `pace` (on its worker while the window answers).
void paced_flush(OutputFile& file, BmpWritePace& pace);

// Replaces `name` with exactly `bytes`, as replace_file_atomically does
// (links followed, what may not be replaced refused, the mode of the file
// replaced kept), with the flush through `pace`. Throws FileError named
// `name`, and on what `pace` throws (the temporary removed, the earlier
// file of the name kept).
void write_whole_file(const std::string& name, std::string_view bytes, BmpWritePace& pace);

} // namespace domino
