// Pockets: the tile's design milled with the user's end mill, the second
// producer of the machine's moves beside the template's route. Each element
// of the design is cleared in layers no thicker than the step-down, each
// layer entered by a helix inside a pip or a ramp along the separator's
// centre line (no steeper than the ramp angle, at the plunge feed), then
// cleared outward in rings no farther apart than the step-over, the last
// ring the finishing contour at the outline less the cutter's radius, so the
// walls land on the design; inside corners come out rounded at the cutter's
// radius, as any end mill leaves them. Arcs are arc moves, straight sides
// lines. The head stays down inside a pocket and lifts to the safe Z between
// pockets, which are milled nearest next from X0 Y0.
//
// The moves are in the machine's frame: the design's frame (mm, y up) less
// the origin the caller gives, Z0 the top face.
#pragma once

#include "geometry/tile_design.h"
#include "toolpath/gcode_settings.h"
#include "toolpath/moves.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace domino {

// How the pockets are milled: the G-code settings as usable_gcode_settings
// gives them (the cutter, the step-over, the entry and its angle, the
// direction, the layers, the feeds, the heights, the spindle); a value out
// of its range here is taken as its factory value.
using PocketSettings = GcodeSettings;

// The refusal of a design the cutter cannot mill, before any file: the
// first element narrower than the cutter, as "pip 1 is 1.8 mm wide,
// narrower than the 2 mm cutter" (or "the separator is ..."); nothing when
// every pocket is at least the cutter wide.
std::optional<std::string> pocket_refusal(const TileDesign& design, double cutter_mm);

// How one pocket is entered, as the comment block says it: by the entry
// asked for, or plunged as a bore where the pocket is exactly the cutter.
enum class PocketEntryUsed { helix, ramp, plunge, bore };

struct PlannedPocket {
    int element = 0;
    ElementKind kind = ElementKind::pip;
    PocketEntryUsed entry = PocketEntryUsed::helix;
    bool crosses_outline = false; // cut whole all the same
};

// The pockets of a design in milling order, and how many moves
// mill_pockets makes for them (saturating), so a caller can leave a program
// out as too large before it is made.
struct PocketPlan {
    std::vector<PlannedPocket> pockets;
    std::uint64_t move_count = 0;
    // False when a coordinate of the program could not be written in whole
    // units (only values far beyond the table's limits give this); nothing
    // is milled then.
    bool writable = true;
};

// The plan of the pockets of `design` (laid out as the files are), X0 Y0 at
// `origin` of its frame. A design that pocket_refusal refuses is not
// planned: its plan is empty.
PocketPlan plan_pockets(const TileDesign& design, DesignPoint origin, const PocketSettings& settings);

// The whole program's moves, in the order the machine makes them: up to the
// safe Z from X0 Y0 Z0, the spindle and its dwell, each pocket of the plan,
// up to the safe Z over the last cut, the spindle stopped. Returns the plan
// it milled.
PocketPlan mill_pockets(const TileDesign& design, DesignPoint origin, const PocketSettings& settings, MoveSink& sink);

// The step-down a program of these settings uses: the one given, or half
// the cutter (0.15 mm where it has none).
double pocket_step_down_mm(const PocketSettings& settings);

} // namespace domino
