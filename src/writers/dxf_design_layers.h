// The tile's design on layers of its own in the DXF, for a CAM program that
// pockets each outline at its depth: every pip's disc (a circle of the pip
// diameter about its centre) or square on PIPS_<depth>MM, the separator's
// rectangle on SEPARATOR_<depth>MM, the depths in mm as --depth and
// --separator-depth give them. The design itself is geometry/tile_design's;
// this only lays it out in the DXF's frame (the picture of the one-bit file as
// an image viewer shows it, y up from its lower-left corner) and names the
// layers.
#pragma once

#include "geometry/tile_design.h"
#include "writers/file_picture.h"

#include <array>
#include <string>
#include <vector>

namespace domino {

// The design a DXF shows, standing as tile_design gives it, and the depths
// its layers are named after (also when no element has that depth).
struct DxfDesign {
    TileDesign standing;
    DesignDepths depths;
};

// A layer of the design and its colour (an AutoCAD colour index).
struct DxfDesignLayer {
    std::string name;
    int colour = 7;
};

constexpr std::size_t dxf_pips_layer = 0;
constexpr std::size_t dxf_separator_layer = 1;

// PIPS_<depth>MM (magenta) and SEPARATOR_<depth>MM (orange), each depth
// written as the DXF's numbers are (fixed notation, at most nine decimals,
// no trailing zeros, the same in every locale): "PIPS_1MM", "SEPARATOR_0.5MM".
std::array<DxfDesignLayer, 2> dxf_design_layers(const DesignDepths& depths);

// One outline of the design in the DXF's frame, in mm.
struct DxfDesignShape {
    std::size_t layer = dxf_pips_layer; // an index into dxf_design_layers
    int element = 0;                    // its number in the element file
    bool circle = false;
    DesignPoint centre{};             // a circle's centre
    double radius_mm = 0;             // a circle's radius
    std::vector<DesignPoint> corners; // otherwise the closed rectangle, counter-clockwise from its lower-left
};

// Each element of the design, in element order, laid out as the files lie
// and moved to the DXF's frame (laid_out, picture_corner): a disc as a
// circle, a square pip and the separator as their four corners. An element
// too small for the DXF's nine decimals to tell its sides apart is left out.
std::vector<DxfDesignShape> dxf_design_shapes(const DxfDesign& design, const FilePicture& picture);

// The same of a design already laid out, its frame's origin moved to
// `shift` (a tile's corner on a board).
std::vector<DxfDesignShape> dxf_laid_out_shapes(const TileDesign& laid, DesignPoint shift);

} // namespace domino
