// The path of one element over its pixels: every run cut once, from one end
// to the other, the head going on to a run of a neighbouring row where one
// begins within the run just cut, else to the nearest run not yet cut (down
// over pixels already cut where two straight moves lead there, else lifted);
// and the way back to the start for the next layer. In standing pixels; the
// template's route (toolpath/template_route) turns them into moves.
#pragma once

#include "toolpath/final_owners.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace domino {

// A point of a path in standing pixels, and how the head gets there: down
// at the layer's depth (a cut, a step to the next row or a travel over
// pixels already cut), or lifted to the retract height.
struct PathPoint {
    std::int32_t column = 0;
    std::int32_t row = 0;
    bool lifted = false;
};

// Where an element's path may begin: an end of one of its longest runs, so
// that the rows on both sides narrow away from it.
struct PathStart {
    std::size_t run = 0;
    std::int32_t column = 0;
};

// The ends of the element's longest runs (`runs`: one element's, rows
// ascending, columns ascending in a row).
std::vector<PathStart> path_starts(const std::vector<OwnedRun>& runs);

// The path of one element: every point in order, and the way back from its
// end to its start for the next layer (empty where the head lifts instead,
// or where the path ends where it starts).
struct ElementRoute {
    std::vector<PathPoint> path;
    std::vector<PathPoint> back; // at the layer's depth, over pixels cut in it
    bool back_lifted = false;
};

// The path of the element whose runs are `runs` (as path_starts takes them)
// from `start`; empty where there are no runs or `start` is none of them.
ElementRoute element_route(const std::vector<OwnedRun>& runs, PathStart start);

} // namespace domino
