// The tile's design in millimetres: what the milled tile should be, as
// opposed to the head's passes that draw the template. Each pip is a disc of
// the pip diameter about its centre (a square of that side for square pips),
// the separator the rectangle its passes span widened by half the head on
// every side; each with its element number (as the element file holds it)
// and its depth. The pockets of a G-code program, the DXF and the tests of
// what a program mills all read the design here.
//
// The frame: millimetres, x to the right, y up, the origin at the tile's
// lower-left corner, the tile standing (x from 0 to its width, y from 0 to
// its height). The lying layout is the standing design turned a quarter turn
// counter-clockwise, as the files show it (lying_point, laid_out); lying, the
// tile's lower-left corner is again the origin.
#pragma once

#include "geometry/plot_target.h"
#include "geometry/scale.h"

#include <vector>

namespace domino {

// The values a tile is drawn from (geometry/tile.h); the design's readers
// need none of the drawing's screen.
struct TileInputs;

// How deep each kind of element is milled, below the top face.
struct DesignDepths {
    double pip_mm = 1;
    double separator_mm = 0.5;
};

enum class DesignShape { disc, square, rectangle };

struct DesignPoint {
    double x_mm = 0;
    double y_mm = 0;

    friend bool operator==(const DesignPoint&, const DesignPoint&) = default;
};

// One element of the design: a disc, a square or a rectangle about its
// centre, its sides along the axes.
struct DesignElement {
    int element = 0; // its number in the element file, 1 to 17
    ElementKind kind = ElementKind::pip;
    DesignShape shape = DesignShape::disc;
    DesignPoint centre{};
    double size_x_mm = 0; // the extent along x: a disc's diameter, a square's side, the rectangle's length
    double size_y_mm = 0; // the extent along y
    double depth_mm = 0;  // below the top face

    // The pocket's narrowest width, which a cutter must not exceed.
    double narrowest_mm() const { return size_x_mm < size_y_mm ? size_x_mm : size_y_mm; }
};

struct TileDesign {
    double width_mm = 0; // the outline, x from 0 to width_mm, y from 0 to height_mm
    double height_mm = 0;
    bool lying = false;                  // turned for the lying layout
    std::vector<DesignElement> elements; // in element order
};

// The design of the tile the drawing draws from `inputs`, standing. An
// element that mills nothing is left out (a pip of an unknown type, a pip or
// a separator of no size, a separator whose passes have no length); its
// element number stays used, as in the drawing.
TileDesign tile_design(const TileInputs& inputs, const DesignDepths& depths);

// Where the lying layout puts a point of the standing design of a tile
// `standing_height_mm` high: (height - y, x).
DesignPoint lying_point(DesignPoint standing, double standing_height_mm);

// The design as the files lay it out: the standing one itself, or lying,
// every element and the outline turned (a rectangle's sides swapped).
TileDesign laid_out(const TileDesign& standing, bool lying);

// The lower-left corner of the files' picture in the frame of `laid` (its
// layout): the standing picture `picture` (bitmap pixels of `pixel_mm`) holds
// the tile's top-left corner, so standing its lower-left corner lies
// height - picture height above the tile's, lying on it.
DesignPoint picture_corner(const TileDesign& laid, const BitmapSize& picture, double pixel_mm);

} // namespace domino
