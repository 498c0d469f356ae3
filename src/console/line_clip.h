// The cut of a far-reaching line to the screen: a line whose ends lie too far
// off the screen for exact integer stepping is first cut, in double, to a box
// just larger than the screen, keeping the pixels the line has on the screen.
#pragma once

namespace domino {

// Coordinates whose pixel positions stay below this magnitude are drawn
// exactly between their rounded ends; the products of the line stepping stay
// far inside 64 bits. Lines reaching further are clipped in double first.
constexpr double exact_line_limit = 0x1p24;

// Cuts the segment (x1, y1)-(x2, y2) to the screen with a small margin, so
// that the pixels at the screen's edge come from the line itself, not from
// the cut. Whether anything of it lies inside is decided by the
// parameters of Liang-Barsky; each end outside is then moved to where the
// segment enters the box, never by the parameter: with an end far away the
// parameter's rounding would move the cut by that end's own rounding, far
// across the screen. Returns false when nothing of the segment lies inside.
bool clip_segment(double& x1, double& y1, double& x2, double& y2);

} // namespace domino
