// The outlines of the set's tiles on one board: each tile cut out along the
// rectangle of its outline with the cutter outside it, the path at the
// outline plus the cutter's radius (its corners arcs about the tile's
// corners), so the tile keeps its size. Climb milling turns clockwise around
// the tile with a clockwise spindle, conventional milling counter-clockwise.
//
// The cut goes to the board's thickness plus the cut-through. Every layer
// is entered by a ramp along the path no steeper than the ramp angle (at
// the plunge feed), and goes round once at the feed; the last layer's ramp
// is milled again flat. Where tabs are asked for, the layers stop at the
// tabs' top (the board's bottom plus the tab height) and the rest is cut
// between the tabs only: each stretch between two tabs ramps down to the
// full depth back and forth along itself, then is milled once more at the
// full depth in the milling direction; the path rises to the tabs' top and
// goes over each tab. A tab is `tab_width_mm` wide at the middle of the cut,
// where it is narrowest, and the cutter's diameter wider where it meets the
// tile and the board. The head lifts to the retract height at the feed and
// goes to the safe Z between tiles: no rapid at or below the top face.
//
// The moves are in the board's frame: X0 Y0 its lower-left corner, Z0 its top
// face.
#pragma once

#include "geometry/sheet_layout.h"
#include "toolpath/moves.h"

#include <cstdint>
#include <optional>
#include <string>

namespace domino {

// How the outlines are cut; the command line keeps each value within its
// limits (a value out of them here is taken as its default).
struct OutlineSettings {
    double cutter_mm = 3; // the outline cutter's diameter
    double stock_mm = 10; // the board's thickness
    double cut_through_mm = 0.2;
    int tabs = 4; // per tile, 0 to max_tabs
    double tab_width_mm = 3;
    double tab_height_mm = 1; // below the board's bottom face: less than the stock
    bool climb = true;
    double ramp_angle_deg = 3;      // the steepest descent
    double step_down_mm = 0;        // mm per layer at most; 0: half the cutter
    double feed_mm_per_min = 300;   // along the outline
    double plunge_mm_per_min = 100; // every descent
    double spindle_rpm = 10000;     // 0: no spindle moves and no dwell
    double dwell_s = 2;             // after the spindle starts
    double safe_z_mm = 5;           // between tiles
    double retract_mm = 0.5;        // where the descent to the top face starts, at the plunge feed
};

// The refusal of outlines that cannot be cut as asked, before any file:
// tabs as high as the board, or more tabs than a long side holds
// (tab_refusal); nothing when they can.
std::optional<std::string> outline_refusal(const SheetLayout& layout, const OutlineSettings& settings);

// The depths of the cut below the top face: the full depth and the tabs'
// top (the full depth where there are no tabs).
struct OutlineDepths {
    double full_mm = 0;
    double tab_top_mm = 0;
};
OutlineDepths outline_depths(const OutlineSettings& settings);

// The step-down the outlines use: the one given, or half the cutter.
double outline_step_down_mm(const OutlineSettings& settings);

// One tile's cut, from the safe Z above its start to the safe Z over its
// end, the tile's lower-left corner at `corner` of the board and its outline
// `width_mm` x `height_mm`. Returns false (and makes no move) when a
// coordinate could not be written in whole units.
bool mill_tile_outline(DesignPoint corner, double width_mm, double height_mm, const OutlineSettings& settings,
                       MoveSink& sink);

// The whole program's moves: up to the safe Z from X0 Y0 Z0, the spindle and
// its dwell, each tile of the layout in the set's order, the spindle
// stopped. Returns how many moves it made; nothing (and no move) when the
// outlines are refused or a coordinate could not be written.
std::optional<std::uint64_t> mill_outlines(const SheetLayout& layout, const OutlineSettings& settings, MoveSink& sink);

} // namespace domino
