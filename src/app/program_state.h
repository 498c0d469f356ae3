// The program state that a restart replaces whole: the main loop's own
// state beside the state of every module, and the tile frame of the working
// values that the status screen shows. Program owns it; the start-up that the
// window and the command line share (app/start_up) sets it up.
#pragma once

#include "export/export.h"
#include "export/tile_frame.h"
#include "geometry/tile.h"
#include "params/parameter_table.h"

#include <string>

namespace domino {

struct LoopState {
    int selected_row = 0;          // 0 to 10, never 3
    float candidate_value = 0;     // proposed by a change key
    bool change_requested = false; // a change key was read on this pass
    bool redraw_requested = false; // the preview must be redrawn
    bool shift_held = false;       // Shift held at this pass's sample
    bool shift_was_held = false;   // the previous pass's sample
    std::string key_text;          // key read on this pass
    std::string command_text;      // key text after mapping and lower-casing
    bool last_pass_idle = false;   // the previous pass read no key, drew no preview, changed no pixel
};

// Everything a restart replaces with a fresh value.
struct ProgramState {
    ParameterState params{};
    LoopState loop{};
    GeometryState geometry{};
    ExportState exports{};
    // The frame of the working values: built at the start-up and wherever
    // the preview redraw applies the table to them; the status screen shows
    // its names and picture size, the preview is drawn with it.
    TileFrame frame{};
};

} // namespace domino
