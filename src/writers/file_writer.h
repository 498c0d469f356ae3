// The one shape of every writer besides the BMP pair: it renders its file
// from the one record of the drawing and the one picture of the files with
// its own options, and gives the bytes to write whole or a Skipped with the
// reason told outside the window and the window's line. A writer is a type:
//
//     struct SomeWriter {
//         struct Options { ... };  // its own: its limit, its settings
//         static const std::string& name(const FilePicture&);
//         static Rendered render(const WriterInput&, const Options&);
//     };
//
// The export lists the writers in their fixed order and hands each its
// options; writing, the observer and the window's lines are the list's,
// never a writer's.
#pragma once

#include "geometry/plot_runs.h"
#include "geometry/tile_design.h"
#include "writers/file_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace domino {

// What a writer renders from.
struct WriterInput {
    const RecordedPlots& record;
    const FilePicture& picture;
    const TileDesign& design; // the tile as designed, standing
    // Told the columns of each pass as it renders (the window's pace); may
    // throw ExportCancelled.
    std::function<void(std::uint64_t)> paced;
};

// A file left out: why, for the observer, and the window's red line at the
// message row (empty: the window shows none).
struct Skipped {
    std::string_view reason;
    std::string_view message;
};

// The bytes of a file: `bytes` from `start` on (a writer may leave room
// before its text that it did not fill).
struct RenderedFile {
    std::string bytes;
    std::size_t start = 0;

    std::string_view text() const { return std::string_view(bytes).substr(std::min(start, bytes.size())); }
};

using Rendered = std::variant<RenderedFile, Skipped>;

// Why a text file of a picture of no pixel is left out, the same for every
// writer.
constexpr std::string_view no_pixel_reason = "not written, the picture has no pixel";

} // namespace domino
