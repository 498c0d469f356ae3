// The DXF text of a tile: its numbers and handles, the sections an R2000
// reader expects (the header, the tables of viewports, line types, layers,
// text styles, views, coordinate systems, applications, dimension styles and
// block records, the model and paper space blocks, the entities and the root
// dictionary of the objects), the LINE of every pass, and each element's
// pocket outline computed from its passes, rendered from the record of the
// drawing.
#include "writers/dxf_file.h"

#include "writers/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <system_error>
#include <tuple>
#include <utility>

namespace domino {

namespace {

// --- Layers and handles ------------------------------------------------------------------

// A layer and its colour (an AutoCAD colour index); the entities take theirs
// from their layer.
struct LayerDefinition {
    std::string_view name;
    int colour = 7;
};

constexpr std::string_view pockets_layer = "POCKETS";
constexpr std::string_view passes_layer = "PASSES";
constexpr std::string_view picture_layer = "PICTURE";
constexpr std::string_view outline_layer = "OUTLINE";

// "0" must exist in every drawing; red pockets, blue passes, a grey picture
// and a green tile.
constexpr std::array<LayerDefinition, 5> layers = { {
    { "0", 7 },
    { pockets_layer, 1 },
    { passes_layer, 5 },
    { picture_layer, 8 },
    { outline_layer, 3 },
} };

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

// The design's two layers follow the fixed ones.
static_assert(handle::first_layer + layers.size() + 2 <= handle::standard_style);

// --- Tags ----------------------------------------------------------------------------------

std::string hex_handle(std::uint64_t value)
{
    std::array<char, 20> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value, 16);
    std::string handle(text.data(), written.ptr);
    std::transform(handle.begin(), handle.end(), handle.begin(),
                   [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; });
    return handle;
}

// One group code and its value, each on its line; the code right-aligned in
// three columns, as AutoCAD writes it.
void text_tag(std::string& out, int code, std::string_view value)
{
    std::array<char, 12> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), code);
    const auto length = static_cast<std::size_t>(written.ptr - digits.data());
    if (length < 3)
        out.append(3 - length, ' ');
    out.append(digits.data(), length);
    out += '\n';
    out.append(value);
    out += '\n';
}

void integer_tag(std::string& out, int code, std::int64_t value)
{
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text_tag(out, code, std::string_view(digits.data(), static_cast<std::size_t>(written.ptr - digits.data())));
}

void number_tag(std::string& out, int code, double value)
{
    text_tag(out, code, dxf_number(value));
}

void handle_tag(std::string& out, int code, std::uint64_t value)
{
    text_tag(out, code, hex_handle(value));
}

// A point of group codes 10 + k, 20 + k, 30 + k in the plane z = 0.
void point_tags(std::string& out, int code, double x, double y)
{
    number_tag(out, code, x);
    number_tag(out, code + 10, y);
    number_tag(out, code + 20, 0);
}

// The element number of an entity, as the XDATA of this program.
void element_tags(std::string& out, int element)
{
    text_tag(out, 1001, dxf_application);
    integer_tag(out, 1070, std::clamp(element, 0, 32767));
}

// --- The file's frame ----------------------------------------------------------------------

struct FramePoint {
    double x = 0;
    double y = 0;
};

// The turn from the standing picture to the file as an image viewer shows it,
// Y up from its lower-left corner, in mm. Standing, the file is the standing
// picture. Lying it is turned a quarter turn counter-clockwise: the pixel of
// the floored standing point (x, y) is file column y and row x from the
// bottom, so the continuous point (x, y) lies at (y, x) pixels. Both are
// rotations (and a shift), so an arc keeps its sense and its bulge.
struct Frame {
    double d = 0;                  // mm a pixel
    double standing_width_px = 0;  // of the standing picture
    double standing_height_px = 0; //
    bool lying = false;

    FileTurn turn{};

    explicit Frame(const FilePicture& picture)
        : d(picture.head_mm)
        , standing_width_px(static_cast<double>(picture.standing_width_px()))
        , standing_height_px(static_cast<double>(picture.standing_height_px()))
        , lying(picture.lying)
        , turn(picture.turn())
    {
    }

    double standing_width_mm() const { return standing_width_px * d; }
    double standing_height_mm() const { return standing_height_px * d; }

    // A step point: bitmap pixels of the standing picture, y down from its top.
    FramePoint step(StepPoint point) const
    {
        const FilePoint up = turn.up_point(double{ point.x }, double{ point.y });
        return FramePoint{ up.x * d, up.y * d };
    }

    // The height of a step point in the standing frame of the pockets: mm up
    // from the standing picture's lower edge.
    double standing_up_mm(float y_px) const { return (standing_height_px - double{ y_px }) * d; }

    // A point of the standing frame: x right, y up from the lower edge, mm.
    FramePoint standing(double x_mm, double y_mm) const
    {
        if (lying)
            return FramePoint{ standing_height_mm() - y_mm, x_mm };
        return FramePoint{ x_mm, y_mm };
    }
};

} // namespace

// --- Names and numbers -------------------------------------------------------------------------

std::string dxf_number(double value)
{
    return fixed_decimals(value, 9).value_or("0");
}

std::string dxf_name_for(const std::string& one_bit_name)
{
    return name_beside(one_bit_name, ".dxf");
}

// --- The document ----------------------------------------------------------------------------

namespace {

// The common start of a table and of each of its entries.
void table_start(std::string& out, std::string_view name, std::uint64_t table, std::size_t entries)
{
    text_tag(out, 0, "TABLE");
    text_tag(out, 2, name);
    handle_tag(out, 5, table);
    text_tag(out, 330, "0");
    text_tag(out, 100, "AcDbSymbolTable");
    integer_tag(out, 70, static_cast<std::int64_t>(entries));
}

void entry_start(std::string& out, std::string_view type, int handle_code, std::uint64_t entry, std::uint64_t table,
                 std::string_view subclass)
{
    text_tag(out, 0, type);
    handle_tag(out, handle_code, entry);
    handle_tag(out, 330, table);
    text_tag(out, 100, "AcDbSymbolTableRecord");
    text_tag(out, 100, subclass);
}

struct Extent {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    void add(FramePoint p)
    {
        min_x = std::fmin(min_x, p.x);
        min_y = std::fmin(min_y, p.y);
        max_x = std::fmax(max_x, p.x);
        max_y = std::fmax(max_y, p.y);
    }
};

void header_point(std::string& out, std::string_view name, double x, double y)
{
    text_tag(out, 9, name);
    point_tags(out, 10, x, y);
}

void header_integer(std::string& out, std::string_view name, std::int64_t value)
{
    text_tag(out, 9, name);
    integer_tag(out, 70, value);
}

// The header up to the value of its handle seed, which is known last.
std::string header_start(const Extent& extent, double picture_width_mm, double picture_height_mm)
{
    std::string out;
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "HEADER");
    text_tag(out, 9, "$ACADVER");
    text_tag(out, 1, "AC1015");
    text_tag(out, 9, "$DWGCODEPAGE");
    text_tag(out, 3, "ANSI_1252");
    header_point(out, "$INSBASE", 0, 0);
    header_point(out, "$EXTMIN", extent.min_x, extent.min_y);
    header_point(out, "$EXTMAX", extent.max_x, extent.max_y);
    text_tag(out, 9, "$LIMMIN");
    number_tag(out, 10, 0);
    number_tag(out, 20, 0);
    text_tag(out, 9, "$LIMMAX");
    number_tag(out, 10, picture_width_mm);
    number_tag(out, 20, picture_height_mm);
    header_integer(out, "$LUNITS", 2); // decimal
    header_integer(out, "$LUPREC", 4);
    header_integer(out, "$INSUNITS", 4);    // millimetres
    header_integer(out, "$MEASUREMENT", 1); // metric
    text_tag(out, 9, "$HANDSEED");
    out += "  5\n";
    return out;
}

void vport_table(std::string& out, const Extent& extent, double d)
{
    table_start(out, "VPORT", handle::vport_table, 1);
    entry_start(out, "VPORT", 5, handle::active_vport, handle::vport_table, "AcDbViewportTableRecord");
    text_tag(out, 2, "*ACTIVE");
    integer_tag(out, 70, 0);
    number_tag(out, 10, 0); // the viewport's corners on the screen
    number_tag(out, 20, 0);
    number_tag(out, 11, 1);
    number_tag(out, 21, 1);
    // The view shows the whole drawing; the snap and the grid are the pixels.
    const double width = extent.max_x - extent.min_x;
    const double height = extent.max_y - extent.min_y;
    number_tag(out, 12, extent.min_x + width / 2);
    number_tag(out, 22, extent.min_y + height / 2);
    number_tag(out, 13, 0);
    number_tag(out, 23, 0);
    number_tag(out, 14, d);
    number_tag(out, 24, d);
    number_tag(out, 15, d);
    number_tag(out, 25, d);
    point_tags(out, 16, 0, 0);
    number_tag(out, 36, 1); // looking down the z axis
    point_tags(out, 17, 0, 0);
    number_tag(out, 40, std::fmax(std::fmax(width, height), d) * 1.1);
    number_tag(out, 41, 1);
    number_tag(out, 42, 50);
    number_tag(out, 43, 0);
    number_tag(out, 44, 0);
    number_tag(out, 50, 0);
    number_tag(out, 51, 0);
    integer_tag(out, 71, 0);
    integer_tag(out, 72, 100);
    integer_tag(out, 73, 1);
    integer_tag(out, 74, 3);
    integer_tag(out, 75, 0);
    integer_tag(out, 76, 0);
    integer_tag(out, 77, 0);
    integer_tag(out, 78, 0);
    text_tag(out, 0, "ENDTAB");
}

void ltype_table(std::string& out)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> line_types = { {
        { "ByBlock", "" },
        { "ByLayer", "" },
        { "Continuous", "Solid line" },
    } };
    table_start(out, "LTYPE", handle::ltype_table, line_types.size());
    for (std::size_t i = 0; i < line_types.size(); ++i) {
        entry_start(out, "LTYPE", 5, handle::first_ltype + i, handle::ltype_table, "AcDbLinetypeTableRecord");
        text_tag(out, 2, line_types[i].first);
        integer_tag(out, 70, 0);
        text_tag(out, 3, line_types[i].second);
        integer_tag(out, 72, 65);
        integer_tag(out, 73, 0);
        number_tag(out, 40, 0);
    }
    text_tag(out, 0, "ENDTAB");
}

void layer_table(std::string& out, const std::array<DxfDesignLayer, 2>& design_layers)
{
    std::vector<LayerDefinition> all(layers.begin(), layers.end());
    for (const DxfDesignLayer& layer : design_layers)
        all.push_back(LayerDefinition{ layer.name, layer.colour });
    table_start(out, "LAYER", handle::layer_table, all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        entry_start(out, "LAYER", 5, handle::first_layer + i, handle::layer_table, "AcDbLayerTableRecord");
        text_tag(out, 2, all[i].name);
        integer_tag(out, 70, 0);
        integer_tag(out, 62, all[i].colour);
        text_tag(out, 6, "Continuous");
        integer_tag(out, 370, -3); // the default line weight
    }
    text_tag(out, 0, "ENDTAB");
}

void style_table(std::string& out)
{
    table_start(out, "STYLE", handle::style_table, 1);
    entry_start(out, "STYLE", 5, handle::standard_style, handle::style_table, "AcDbTextStyleTableRecord");
    text_tag(out, 2, "Standard");
    integer_tag(out, 70, 0);
    number_tag(out, 40, 0);
    number_tag(out, 41, 1);
    number_tag(out, 50, 0);
    integer_tag(out, 71, 0);
    number_tag(out, 42, 2.5);
    text_tag(out, 3, "txt");
    text_tag(out, 4, "");
    text_tag(out, 0, "ENDTAB");
}

void empty_table(std::string& out, std::string_view name, std::uint64_t table)
{
    table_start(out, name, table, 0);
    text_tag(out, 0, "ENDTAB");
}

void appid_table(std::string& out)
{
    table_start(out, "APPID", handle::appid_table, 2);
    for (const auto& [name, entry] :
         { std::pair<std::string_view, std::uint64_t>{ "ACAD", handle::acad_appid },
           std::pair<std::string_view, std::uint64_t>{ dxf_application, handle::own_appid } }) {
        entry_start(out, "APPID", 5, entry, handle::appid_table, "AcDbRegAppTableRecord");
        text_tag(out, 2, name);
        integer_tag(out, 70, 0);
    }
    text_tag(out, 0, "ENDTAB");
}

void dimstyle_table(std::string& out)
{
    table_start(out, "DIMSTYLE", handle::dimstyle_table, 1);
    text_tag(out, 100, "AcDbDimStyleTable");
    integer_tag(out, 71, 0);
    // A dimension style carries its handle under group code 105.
    entry_start(out, "DIMSTYLE", 105, handle::standard_dimstyle, handle::dimstyle_table, "AcDbDimStyleTableRecord");
    text_tag(out, 2, "Standard");
    integer_tag(out, 70, 0);
    text_tag(out, 0, "ENDTAB");
}

void block_record_table(std::string& out)
{
    table_start(out, "BLOCK_RECORD", handle::block_record_table, 2);
    for (const auto& [name, entry] :
         { std::pair<std::string_view, std::uint64_t>{ "*Model_Space", handle::model_space_record },
           std::pair<std::string_view, std::uint64_t>{ "*Paper_Space", handle::paper_space_record } }) {
        entry_start(out, "BLOCK_RECORD", 5, entry, handle::block_record_table, "AcDbBlockTableRecord");
        text_tag(out, 2, name);
    }
    text_tag(out, 0, "ENDTAB");
}

// The two empty blocks of the model and the paper space; their entities are
// those of the ENTITIES section.
void blocks_section(std::string& out)
{
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "BLOCKS");
    struct Block {
        std::string_view name;
        std::uint64_t record;
        std::uint64_t begin;
        std::uint64_t end;
        bool paper;
    };
    for (const Block& block : { Block{ "*Model_Space", handle::model_space_record, handle::model_space_block,
                                       handle::model_space_end, false },
                                Block{ "*Paper_Space", handle::paper_space_record, handle::paper_space_block,
                                       handle::paper_space_end, true } }) {
        // BLOCK and ENDBLK start alike: owned by the block's record, on
        // layer 0, in the paper space for the paper space's block.
        const auto start = [&](std::string_view type, std::uint64_t entry) {
            text_tag(out, 0, type);
            handle_tag(out, 5, entry);
            handle_tag(out, 330, block.record);
            text_tag(out, 100, "AcDbEntity");
            if (block.paper)
                integer_tag(out, 67, 1);
            text_tag(out, 8, "0");
        };
        start("BLOCK", block.begin);
        text_tag(out, 100, "AcDbBlockBegin");
        text_tag(out, 2, block.name);
        integer_tag(out, 70, 0);
        point_tags(out, 10, 0, 0);
        text_tag(out, 3, block.name);
        text_tag(out, 1, "");
        start("ENDBLK", block.end);
        text_tag(out, 100, "AcDbBlockEnd");
    }
    text_tag(out, 0, "ENDSEC");
}

// The end of the entities, and the objects: the root dictionary with its
// (empty) dictionary of groups.
std::string document_ending()
{
    std::string out;
    text_tag(out, 0, "ENDSEC");
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "OBJECTS");
    text_tag(out, 0, "DICTIONARY");
    handle_tag(out, 5, handle::root_dictionary);
    text_tag(out, 330, "0");
    text_tag(out, 100, "AcDbDictionary");
    integer_tag(out, 281, 1);
    text_tag(out, 3, "ACAD_GROUP");
    handle_tag(out, 350, handle::group_dictionary);
    text_tag(out, 0, "DICTIONARY");
    handle_tag(out, 5, handle::group_dictionary);
    handle_tag(out, 330, handle::root_dictionary);
    text_tag(out, 100, "AcDbDictionary");
    integer_tag(out, 281, 1);
    text_tag(out, 0, "ENDSEC");
    text_tag(out, 0, "EOF");
    return out;
}

// A piece of an outline shorter than this is none: an importer that joins
// the pieces into one closed wire takes a shorter one for a point (1 nm, ten
// times the tolerance of the strictest CAD kernels and far below any head).
constexpr double shortest_piece_mm = 1e-6;

// A closed LWPOLYLINE's own group codes: its vertices with their bulges.
// Vertices that the numbers do not tell apart, or that lie closer than the
// shortest piece, are one; fewer than two vertices, or two joined by
// straight lines, enclose nothing and give "".
std::string polyline_body(const std::vector<OutlineVertex>& vertices)
{
    struct Written {
        std::string x;
        std::string y;
        double bulge;
        double x_mm;
        double y_mm;
    };
    const auto one = [](const Written& a, const Written& b) {
        return (a.x == b.x && a.y == b.y) || std::hypot(a.x_mm - b.x_mm, a.y_mm - b.y_mm) < shortest_piece_mm;
    };
    std::vector<Written> kept;
    for (const OutlineVertex& v : vertices) {
        Written w{ dxf_number(v.x_mm), dxf_number(v.y_mm), v.bulge, v.x_mm, v.y_mm };
        if (!kept.empty() && one(kept.back(), w)) {
            kept.back().bulge = w.bulge;
            continue;
        }
        kept.push_back(std::move(w));
    }
    if (kept.size() > 1 && one(kept.front(), kept.back()))
        kept.pop_back();
    const bool any_arc = std::any_of(kept.begin(), kept.end(), [](const Written& w) { return w.bulge != 0; });
    if (kept.size() < 2 || (kept.size() == 2 && !any_arc))
        return "";
    std::string out;
    text_tag(out, 100, "AcDbPolyline");
    integer_tag(out, 90, static_cast<std::int64_t>(kept.size()));
    integer_tag(out, 70, 1); // closed
    for (const Written& w : kept) {
        text_tag(out, 10, w.x);
        text_tag(out, 20, w.y);
        const std::string bulge = dxf_number(w.bulge);
        if (bulge != "0")
            text_tag(out, 42, bulge);
    }
    return out;
}

// The end of the header, the empty classes, the tables and the blocks.
void tables_and_blocks(std::string& out, const Extent& extent, double d,
                       const std::array<DxfDesignLayer, 2>& design_layers)
{
    text_tag(out, 0, "ENDSEC");
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "CLASSES");
    text_tag(out, 0, "ENDSEC");
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "TABLES");
    vport_table(out, extent, d);
    ltype_table(out);
    layer_table(out, design_layers);
    style_table(out);
    empty_table(out, "VIEW", handle::view_table);
    empty_table(out, "UCS", handle::ucs_table);
    appid_table(out);
    dimstyle_table(out);
    block_record_table(out);
    text_tag(out, 0, "ENDSEC");
    blocks_section(out);
}

} // namespace

DxfDrawing::DxfDrawing(const FilePicture& picture, std::uint64_t max_bytes, const DxfDesign& design)
    : m_picture(picture)
    , m_max_bytes(max_bytes)
    , m_next_handle(handle::first_entity)
{
    const Frame frame(picture);
    const double d = picture.head_mm;
    const double width = static_cast<double>(picture.file_width_px) * d;
    const double height = static_cast<double>(picture.file_height_px) * d;
    const std::array<FramePoint, 4> picture_corners = { { { 0, 0 }, { width, 0 }, { width, height }, { 0, height } } };
    // The tile's corners, standing with y up: its top edge lies on the
    // picture's top edge.
    const double top = frame.standing_height_mm();
    const double tile_width = picture.tile_width_mm;
    const double tile_height = picture.tile_height_mm;
    const std::array<FramePoint, 4> tile_corners = { {
        frame.standing(0, top - tile_height),
        frame.standing(tile_width, top - tile_height),
        frame.standing(tile_width, top),
        frame.standing(0, top),
    } };
    Extent extent;
    for (const FramePoint& p : picture_corners)
        extent.add(p);
    for (const FramePoint& p : tile_corners)
        extent.add(p);

    m_head = header_start(extent, width, height);
    std::string& out = m_middle;
    const std::array<DxfDesignLayer, 2> design_layers = dxf_design_layers(design.depths);
    tables_and_blocks(out, extent, d, design_layers);
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "ENTITIES");
    for (const auto& [layer, corners] :
         { std::pair{ picture_layer, picture_corners }, std::pair{ outline_layer, tile_corners } }) {
        out += entity_start("LWPOLYLINE", layer);
        text_tag(out, 100, "AcDbPolyline");
        integer_tag(out, 90, static_cast<std::int64_t>(corners.size()));
        integer_tag(out, 70, 1); // closed
        for (const FramePoint& p : corners) {
            number_tag(out, 10, p.x);
            number_tag(out, 20, p.y);
        }
    }
    // The design, before the passes and the pockets.
    design_entities(out, design, design_layers);
    m_ending = document_ending();
    // A limit that not even the fixed sections fit leaves the DXF out at once.
    append(m_passes, "");
}

// Each element of the design as a circle or a closed polyline on its layer.
void DxfDrawing::design_entities(std::string& out, const DxfDesign& design,
                                 const std::array<DxfDesignLayer, 2>& design_layers)
{
    for (const DxfDesignShape& shape : dxf_design_shapes(design, m_picture)) {
        out += entity_start(shape.circle ? "CIRCLE" : "LWPOLYLINE", design_layers.at(shape.layer).name);
        if (shape.circle) {
            text_tag(out, 100, "AcDbCircle");
            point_tags(out, 10, shape.centre.x_mm, shape.centre.y_mm);
            number_tag(out, 40, shape.radius_mm);
        } else {
            text_tag(out, 100, "AcDbPolyline");
            integer_tag(out, 90, static_cast<std::int64_t>(shape.corners.size()));
            integer_tag(out, 70, 1); // closed
            for (const DesignPoint& p : shape.corners) {
                number_tag(out, 10, p.x_mm);
                number_tag(out, 20, p.y_mm);
            }
        }
        element_tags(out, shape.element);
    }
}

std::string DxfDrawing::next_handle()
{
    return hex_handle(m_next_handle++);
}

std::string DxfDrawing::entity_start(std::string_view type, std::string_view layer)
{
    std::string out;
    text_tag(out, 0, type);
    text_tag(out, 5, next_handle());
    handle_tag(out, 330, handle::model_space_record);
    text_tag(out, 100, "AcDbEntity");
    text_tag(out, 8, layer);
    return out;
}

void DxfDrawing::append(std::string& part, std::string_view text)
{
    if (m_too_large || m_taken)
        return;
    // The handle seed is the next handle, and only grows.
    const std::uint64_t needed = m_head.size() + hex_handle(m_next_handle).size() + 1 + m_middle.size() +
                                 m_passes.size() + m_pockets.size() + m_ending.size() + text.size();
    if (needed > m_max_bytes) {
        m_too_large = true;
        std::string().swap(m_head);
        std::string().swap(m_middle);
        std::string().swap(m_passes);
        std::string().swap(m_pockets);
        std::vector<PocketPass>().swap(m_element_passes);
        return;
    }
    part.append(text);
}

void DxfDrawing::begin_element(int element, ElementKind kind)
{
    finish_element();
    m_element = element;
    m_kind = kind;
    m_has_last_pass = false;
}

void DxfDrawing::plot_pass(StepPoint first, StepPoint last, int element)
{
    // A pass that comes before any element belongs to none.
    if (m_too_large || m_taken || m_element == 0)
        return;
    // The first pass of a pip is drawn twice, above and below its centre
    // line on the same line: a repeat is one pass.
    if (m_has_last_pass && first.x == m_last_first.x && first.y == m_last_first.y && last.x == m_last_last.x &&
        last.y == m_last_last.y)
        return;
    m_has_last_pass = true;
    m_last_first = first;
    m_last_last = last;

    const Frame frame(m_picture);
    const FramePoint from = frame.step(first);
    const FramePoint to = frame.step(last);
    std::string text = entity_start("LINE", passes_layer);
    text_tag(text, 100, "AcDbLine");
    point_tags(text, 10, from.x, from.y);
    point_tags(text, 11, to.x, to.y);
    element_tags(text, element);
    append(m_passes, text);
    if (m_too_large)
        return;
    // Every pass of a tile is horizontal in the standing picture.
    const double d = m_picture.head_mm;
    m_element_passes.push_back(PocketPass{ std::fmin(double{ first.x }, double{ last.x }) * d,
                                           std::fmax(double{ first.x }, double{ last.x }) * d,
                                           frame.standing_up_mm(first.y) });
}

void DxfDrawing::plot_step(StepPoint /*point*/, int /*element*/)
{
}

void DxfDrawing::plot_run(std::int64_t /*row*/, std::int64_t /*first_column*/, std::int64_t /*last_column*/,
                          int /*element*/)
{
}

void DxfDrawing::finish_element()
{
    if (m_element == 0 || m_too_large || m_taken) {
        m_element_passes.clear();
        return;
    }
    const Frame frame(m_picture);
    const bool round_pip = m_picture.round_pips && m_kind == ElementKind::pip;
    const PocketOutline outline = pocket_outline(std::move(m_element_passes), m_picture.head_mm / 2,
                                                 frame.standing_width_mm(), frame.standing_height_mm(), round_pip);
    m_element_passes.clear();
    std::string body;
    if (outline.shape == PocketOutline::Shape::circle) {
        const FramePoint centre = frame.standing(outline.centre_x_mm, outline.centre_y_mm);
        text_tag(body, 100, "AcDbCircle");
        point_tags(body, 10, centre.x, centre.y);
        number_tag(body, 40, outline.radius_mm);
    } else if (outline.shape == PocketOutline::Shape::polyline) {
        std::vector<OutlineVertex> vertices = outline.vertices;
        for (OutlineVertex& v : vertices) {
            const FramePoint p = frame.standing(v.x_mm, v.y_mm);
            v.x_mm = p.x;
            v.y_mm = p.y;
        }
        body = polyline_body(vertices);
    }
    if (body.empty())
        return;
    std::string text =
        entity_start(outline.shape == PocketOutline::Shape::circle ? "CIRCLE" : "LWPOLYLINE", pockets_layer);
    text += body;
    element_tags(text, m_element);
    append(m_pockets, text);
}

std::string DxfDrawing::take_document()
{
    finish_element();
    m_element = 0;
    if (m_too_large || m_taken)
        return {};
    std::string document;
    document.reserve(m_head.size() + 20 + m_middle.size() + m_passes.size() + m_pockets.size() + m_ending.size());
    document += m_head;
    document += hex_handle(m_next_handle);
    document += '\n';
    document += m_middle;
    document += m_passes;
    document += m_pockets;
    document += m_ending;
    std::string().swap(m_head);
    std::string().swap(m_middle);
    std::string().swap(m_passes);
    std::string().swap(m_pockets);
    m_taken = true; // nothing more is collected
    return document;
}

// --- The export ----------------------------------------------------------------------------------

Rendered DxfWriter::render(const WriterInput& input, const Options& options)
{
    if (input.picture.empty())
        return Skipped{ dxf_no_picture_reason, dxf_no_picture_message };
    DxfDrawing drawing(input.picture, options.max_bytes, DxfDesign{ input.design, options.depths });
    replay_passes(input.record, drawing, input.paced);
    std::string document = drawing.take_document();
    if (drawing.too_large())
        return Skipped{ dxf_too_large_reason, dxf_too_large_message };
    return RenderedFile{ std::move(document), 0 };
}

} // namespace domino
