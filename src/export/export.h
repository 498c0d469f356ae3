// The export commands "m" (one tile) and "s" (the double-six set): the guard
// that refuses a picture too large to write, the files of each tile, and the
// export state the program keeps.
#pragma once

#include "export/bmp_files.h"
#include "export/export_observer.h"
#include "export/names.h"
#include "export/palette.h"
#include "export/true_scale.h"
#include "console/console.h"
#include "geometry/tile.h"
#include "params/parameter_table.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace domino {

struct ExportState {
    ExportNames names{};
    ExportFiles files{};
    ExportObserver* observer = nullptr; // none in the window
    ExportOptions options{};            // the opt-in outputs; none by default
    // "s" saves the settings before its first tile; the command line saves
    // only when asked to, and does that itself.
    bool set_saves_settings = true;
};

// Everything an export command touches.
struct ExportContext {
    Console& console;
    ParameterState& params;
    GeometryState& geometry;
    ExportState& exports;
    PaletteGenerator& palette;
};

enum class ExportOutcome { written, refused };

// Shown at row 3, column 1 in red when an export is refused.
constexpr std::string_view refusal_message = "NEM MENTHETO: tul nagy kep";
// More plotted points than this would take too long to write: refused.
constexpr std::uint64_t max_export_points = 4'000'000'000;

// The "m" command. Builds the names, the bitmap size and the preview scale
// from the drawn values (drawn_values) first, so the files always belong to
// the values drawn. Refuses a picture too large to write or of no defined size
// (message at row 3, nothing written); throws FileError when a file cannot be
// written.
ExportOutcome export_tile(ExportContext& context);

// The "s" command: checks all 28 tiles (with the layout of the drawn values,
// which the pip counts do not change), saves the settings, exports each tile
// (calling show_status_screen between tiles). The caller restarts the program
// after `written`; after `refused` nothing was written.
ExportOutcome export_tile_set(ExportContext& context, const std::function<void()>& show_status_screen);

} // namespace domino
