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
#include "toolpath/moves.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace domino {

// How each layer of a pocket is entered.
enum class PocketEntry { helix, ramp, plunge };

// Climb milling turns clockwise around a pocket (G2) with a clockwise
// spindle, conventional milling counter-clockwise (G3).
enum class MillingDirection { climb, conventional };

// How the pockets are milled; the command line keeps each value within its
// limits (a value out of them here is taken as its default).
struct PocketSettings {
    double cutter_mm = 0.15;      // the end mill's diameter
    double stepover_percent = 45; // of the cutter, between rings
    PocketEntry entry = PocketEntry::helix;
    double ramp_angle_deg = 3; // the steepest descent of a helix or ramp
    MillingDirection direction = MillingDirection::climb;
    double step_down_mm = 0;        // mm per layer at most; 0: half the cutter
    double feed_mm_per_min = 300;   // rings and steps between them
    double plunge_mm_per_min = 100; // entries and every descent
    double spindle_rpm = 10000;     // 0: no spindle moves and no dwell
    double dwell_s = 2;             // after the spindle starts
    double safe_z_mm = 5;           // between pockets
    double retract_mm = 0.5;        // where the descent into a pocket starts at the plunge feed
};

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
// the cutter.
double pocket_step_down_mm(const PocketSettings& settings);

} // namespace domino
