// What a caller outside the window is told of an export: the files created
// and written, the progress, and why an export was refused.
#pragma once

#include "base/output_file.h"
#include "export/names.h"
#include "geometry/scale.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace domino {

// Why an export writes nothing.
enum class RefusalReason {
    no_size,         // the picture has no defined size (only an edited settings file gives this)
    format_limit,    // a BMP file cannot hold the picture
    too_many_points, // plotting it would take too long (more than max_export_points)
    cutter_too_wide, // a pocket of the G-code program is narrower than its cutter
    sheet,           // the set does not fit on the board, or its gap or tabs cannot be cut
};

// A refused export: the reason and the standing picture it was refused for
// (0 x 0 where it has no defined size), or the pocket the cutter cannot mill.
struct Refusal {
    RefusalReason reason = RefusalReason::no_size;
    BitmapSize size{};
    std::string detail; // cutter_too_wide: the element and both sizes, as pocket_refusal gives them;
                        // sheet: the line plan_sheet gives
};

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
    // One of the tile's two bitmap files was just created under its
    // temporary name: the element file before the tile is drawn, the one-bit
    // file once the element file is in place. file_written tells when it is
    // whole under its own name.
    virtual void file_created(const std::string& /*name*/) {}
    // The tile's files are written as far as `points` of its step points;
    // called now and then, and with all of them once both files are whole.
    virtual void tile_progress(std::uint64_t points) = 0;
    // The file is complete on disk.
    virtual void file_written(const std::string& name) = 0;
    // The file was left out of the export, for the reason given.
    virtual void file_skipped(const std::string& /*name*/, std::string_view /*reason*/) {}
    // The export writes nothing, for this reason; told before it returns.
    virtual void export_refused(const Refusal& /*refusal*/) {}
};

// A file asked for but left out (a limit, a picture of no pixel): the earlier
// file of its name goes too, so that whole or absent holds for the set of
// files, and the observer, when there is one, is told why and that the
// earlier file went. Throws FileError naming the file.
inline void leave_out(ExportObserver* observer, const std::string& name, std::string_view reason)
{
    const bool removed = remove_earlier_file(name);
    if (observer != nullptr)
        observer->file_skipped(name,
                               removed ? std::string(reason) + "; the earlier file is removed" : std::string(reason));
}

} // namespace domino
