// The export commands "m" (one tile) and "s" (the double-six set): the guard
// that refuses a picture too large to write, the files of each tile, and the
// export state the program keeps.
#pragma once

#include "console/console.h"
#include "export/export_observer.h"
#include "export/export_options.h"
#include "export/export_pacer.h"
#include "export/tile_frame.h"
#include "geometry/tile.h"
#include "params/parameter_table.h"
#include "writers/bmp_files.h"
#include "writers/palette.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace domino {

struct ExportState {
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
// Shown there when a pocket of the G-code program is narrower than the cutter.
constexpr std::string_view cutter_refusal_message = "NEM MENTHETO: a maro tul szeles";
// Shown there when the set does not fit on the board of --sheet, or its gap
// or tabs cannot be cut.
constexpr std::string_view sheet_refusal_message = "NEM MENTHETO: a tabla nem jo";
// More plotted points than this would take too long to write: refused.
constexpr std::uint64_t max_export_points = 4'000'000'000;

// The layouts of both files and the points to plot, once the picture is
// known to be writable.
struct ExportPlan {
    BmpLayout one_bit{};
    BmpLayout element{};
    std::uint64_t points = 0; // step points to plot
};

// The guard of both commands: the standing picture `size` of the tile must be
// defined, fit the format (in the orientation of inputs.working), and its
// plotting must stay within max_export_points. The geometry holds the preview
// scale of the same values.
std::variant<ExportPlan, Refusal> plan_export(const TileInputs& inputs, const GeometryState& geometry,
                                              const std::optional<BitmapSize>& size);

// The "m" command. Builds the tile frame (the drawn values, the preview scale,
// the picture size and the names) from the working values first, so the
// files always belong to the values drawn. Refuses a picture too large to
// write or of no defined size (message at row 3, the observer told why,
// nothing written); throws FileError when a file cannot be written.
ExportOutcome export_tile(ExportContext& context);

// The "s" command: checks all 28 tiles (with the frame of the drawn values,
// whose layout the pip counts do not change), saves the settings, exports
// each tile (calling show_status_screen with its frame between tiles). The
// caller restarts the program after `written`; after `refused` nothing was
// written.
ExportOutcome export_tile_set(ExportContext& context, const std::function<void(const TileFrame&)>& show_status_screen);

} // namespace domino
