// Text files in the current directory: reads of a file's start and the atomic
// replacement of the settings file. Every failure becomes a FileError carrying
// the report text that the fatal error report prints.
#pragma once

#include "base/failure.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace domino {

// The first `max_bytes` of a regular file, or all of a smaller one: for a
// reader that needs only the start of a file, whatever follows it. Throws
// FileError (a missing file is "Path not found"; a directory, a pipe or a
// device is refused).
std::string read_file_start(const std::string& name, std::uint64_t max_bytes);

// Replaces the file with exactly `content`: written to a new file beside it,
// flushed to disk, then renamed over the old one, so that a failure at any
// point leaves the previous file whole. Links are followed and what may not
// be replaced is refused as resolve_output_name says; the mode and the group
// (where this user may give it; for root also the owner) of the file
// replaced are kept. First the temporaries that killed saves of the same
// file left beside it are removed. Throws FileError named `name`.
void replace_file_atomically(const std::string& name, std::string_view content);

} // namespace domino
