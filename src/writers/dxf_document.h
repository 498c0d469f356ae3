// The frame every DXF of the program shares: an R2000 (AC1015) drawing in
// millimetres whose fixed objects (the tables of viewports, line types,
// layers, text styles, views, coordinate systems, applications, dimension
// styles and block records, the model and paper space blocks, the root
// dictionary of the objects) carry fixed handles, the entities numbered from
// first_entity on; the tags as AutoCAD writes them and the numbers in fixed
// notation, the same in every locale. What lies on the drawing's layers is
// each writer's own (writers/dxf_file for a tile, writers/sheet_dxf for a
// board).
#pragma once

#include "geometry/tile_design.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

// The application name of the XDATA that numbers each entity's element.
constexpr std::string_view dxf_application = "DOMINO";

// A number as the DXF holds it: fixed notation rounded to nine decimals,
// without trailing zeros or a trailing point, never an exponent, the same in
// every locale; zero (also -0, what rounds to it and what is not finite) is "0".
std::string dxf_number(double value);

namespace dxf {

// The handles of the fixed objects; the entities follow from first_entity.
namespace handle {
constexpr std::uint64_t vport_table = 0x1;
constexpr std::uint64_t ltype_table = 0x2;
constexpr std::uint64_t layer_table = 0x3;
constexpr std::uint64_t style_table = 0x4;
constexpr std::uint64_t view_table = 0x5;
constexpr std::uint64_t ucs_table = 0x6;
constexpr std::uint64_t appid_table = 0x7;
constexpr std::uint64_t dimstyle_table = 0x8;
constexpr std::uint64_t block_record_table = 0x9;
constexpr std::uint64_t active_vport = 0xA;
constexpr std::uint64_t first_ltype = 0xB; // ByBlock, ByLayer, Continuous
constexpr std::uint64_t first_layer = 0x10;
constexpr std::uint64_t standard_style = 0x18;
constexpr std::uint64_t acad_appid = 0x19;
constexpr std::uint64_t own_appid = 0x1A;
constexpr std::uint64_t standard_dimstyle = 0x1B;
constexpr std::uint64_t model_space_record = 0x1C;
constexpr std::uint64_t paper_space_record = 0x1D;
constexpr std::uint64_t model_space_block = 0x1E;
constexpr std::uint64_t model_space_end = 0x1F;
constexpr std::uint64_t paper_space_block = 0x20;
constexpr std::uint64_t paper_space_end = 0x21;
constexpr std::uint64_t root_dictionary = 0x22;
constexpr std::uint64_t group_dictionary = 0x23;
constexpr std::uint64_t first_entity = 0x30;
} // namespace handle

// A layer and its colour (an AutoCAD colour index); the entities take theirs
// from their layer.
struct Layer {
    std::string name;
    int colour = 7;
};

// The layers a drawing may have, "0" among them, between first_layer and the
// next fixed handle.
constexpr std::size_t max_layers = handle::standard_style - handle::first_layer;

// The extent of what a drawing shows, in mm.
struct Extent {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    void add(double x, double y)
    {
        min_x = std::fmin(min_x, x);
        min_y = std::fmin(min_y, y);
        max_x = std::fmax(max_x, x);
        max_y = std::fmax(max_y, y);
    }
};

// --- Tags ------------------------------------------------------------------------------------

std::string hex_handle(std::uint64_t value);
// One group code and its value, each on its line; the code right-aligned in
// three columns.
void text_tag(std::string& out, int code, std::string_view value);
void integer_tag(std::string& out, int code, std::int64_t value);
void number_tag(std::string& out, int code, double value);
void handle_tag(std::string& out, int code, std::uint64_t value);
// A point of group codes 10 + k, 20 + k, 30 + k in the plane z = 0.
void point_tags(std::string& out, int code, double x, double y);
// The element number of an entity, as the XDATA of this program.
void element_tags(std::string& out, int element);
// A CIRCLE's own group codes.
void circle_tags(std::string& out, DesignPoint centre, double radius_mm);
// A closed LWPOLYLINE's own group codes, straight from corner to corner.
void polygon_tags(std::string& out, const std::vector<DesignPoint>& corners);

// --- The sections ----------------------------------------------------------------------------

// The header up to the value of its handle seed, which is known last:
// `extent` what the drawing shows, the limits from 0 0 to limit_width_mm x
// limit_height_mm.
std::string header_start(const Extent& extent, double limit_width_mm, double limit_height_mm);

// The end of the header, the empty classes, the tables and the blocks; the
// view on `extent`, the snap and the grid `snap_mm`; `layers` ("0" first, at
// most max_layers) in the layer table.
void tables_and_blocks(std::string& out, const Extent& extent, double snap_mm, const std::vector<Layer>& layers);

// The end of the entities, and the objects: the root dictionary with its
// (empty) dictionary of groups.
std::string document_ending();

// The text of an entity with the handle `entity` in the model space on
// `layer`, up to its own group codes.
std::string entity_start(std::string_view type, std::string_view layer, std::uint64_t entity);

} // namespace dxf

} // namespace domino
