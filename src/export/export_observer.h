// What a caller outside the window is told of an export: the files written
// and the progress.
#pragma once

#include "export/names.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace domino {

// Told what an export writes, for a caller that reports it outside the
// window: the command line prints each file written and, on a terminal, the
// progress. The window has none.
class ExportObserver {
public:
    virtual ~ExportObserver() = default;
    // Tile `tile` (from 0) of the `tile_count` tiles of the set begins.
    virtual void set_tile_started(std::size_t tile, std::size_t tile_count) = 0;
    // A tile's files are about to be created; it plots `points` step points.
    virtual void tile_started(const ExportNames& names, std::uint64_t points) = 0;
    // The tile's files are written as far as `points` of its step points;
    // called now and then, and with all of them once both files are whole.
    virtual void tile_progress(std::uint64_t points) = 0;
    // The file is complete on disk.
    virtual void file_written(const std::string& name) = 0;
    // The file was left out of the export, for the reason given.
    virtual void file_skipped(const std::string& /*name*/, std::string_view /*reason*/) {}
};

} // namespace domino
