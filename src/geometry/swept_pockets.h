// The pocket the template's head sweeps for each element: the outline of what
// it removes along the element's passes, cut by the picture's edge, as arcs
// and lines in millimetres of the standing picture (y up). Geometry only: the
// DXF text that holds it is writers/dxf_file's.
#pragma once

#include <vector>

namespace domino {

// One horizontal pass of an element in the standing picture's frame: x to the
// right, y up from the picture's lower edge, in mm.
struct PocketPass {
    double left_x_mm = 0; // left_x_mm <= right_x_mm
    double right_x_mm = 0;
    double y_mm = 0;
};

// A vertex of a closed outline; `bulge` is tan(a / 4) of the arc to the next
// vertex (a the angle it turns, positive counter-clockwise), 0 for a line.
struct OutlineVertex {
    double x_mm = 0;
    double y_mm = 0;
    double bulge = 0;
};

// The outline of one element's pocket.
struct PocketOutline {
    enum class Shape { none, circle, polyline };
    Shape shape = Shape::none;
    // A circle: the centre and radius.
    double centre_x_mm = 0;
    double centre_y_mm = 0;
    double radius_mm = 0;
    // A polyline: closed, counter-clockwise, no two consecutive vertices equal.
    std::vector<OutlineVertex> vertices;
    double area_mm2 = 0; // of the region the head removes inside the picture
};

// The outline of the union of the head's discs (radius `head_radius_mm`)
// along `passes`, cut to the picture [0, picture_width_mm] x [0,
// picture_height_mm]: the right and left reach of that union at every height,
// arcs of the passes' end caps (and the picture's edge where it cuts them),
// joined into one counter-clockwise loop. A round pip whose union no edge
// cuts is the circle of the same area about the same centroid, where that
// circle lies inside the picture too. The passes of one element overlap (they
// lie less than a head apart), so each height meets the union in one span;
// nothing when there is no pass.
PocketOutline pocket_outline(std::vector<PocketPass> passes, double head_radius_mm, double picture_width_mm,
                             double picture_height_mm, bool round_pip);

} // namespace domino
