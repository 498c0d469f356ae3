// The frame of every DXF the program writes (writers/dxf_document.h): the
// tags, the fixed handles, and the sections around the entities.
#include "writers/dxf_document.h"

#include "writers/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace domino {

std::string dxf_number(double value)
{
    return fixed_decimals(value, 9).value_or("0");
}

namespace dxf {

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

void circle_tags(std::string& out, DesignPoint centre, double radius_mm)
{
    text_tag(out, 100, "AcDbCircle");
    point_tags(out, 10, centre.x_mm, centre.y_mm);
    number_tag(out, 40, radius_mm);
}

void polygon_tags(std::string& out, const std::vector<DesignPoint>& corners)
{
    text_tag(out, 100, "AcDbPolyline");
    integer_tag(out, 90, static_cast<std::int64_t>(corners.size()));
    integer_tag(out, 70, 1); // closed
    for (const DesignPoint& p : corners) {
        number_tag(out, 10, p.x_mm);
        number_tag(out, 20, p.y_mm);
    }
}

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

void layer_table(std::string& out, const std::vector<Layer>& layers)
{
    const std::size_t count = std::min(layers.size(), max_layers);
    table_start(out, "LAYER", handle::layer_table, count);
    for (std::size_t i = 0; i < count; ++i) {
        entry_start(out, "LAYER", 5, handle::first_layer + i, handle::layer_table, "AcDbLayerTableRecord");
        text_tag(out, 2, layers[i].name);
        integer_tag(out, 70, 0);
        integer_tag(out, 62, layers[i].colour);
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

} // namespace

// The header up to the value of its handle seed, which is known last.
std::string header_start(const Extent& extent, double limit_width_mm, double limit_height_mm)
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
    number_tag(out, 10, limit_width_mm);
    number_tag(out, 20, limit_height_mm);
    header_integer(out, "$LUNITS", 2); // decimal
    header_integer(out, "$LUPREC", 4);
    header_integer(out, "$INSUNITS", 4);    // millimetres
    header_integer(out, "$MEASUREMENT", 1); // metric
    text_tag(out, 9, "$HANDSEED");
    out += "  5\n";
    return out;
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

// The end of the header, the empty classes, the tables and the blocks.
void tables_and_blocks(std::string& out, const Extent& extent, double snap_mm, const std::vector<Layer>& layers)
{
    text_tag(out, 0, "ENDSEC");
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "CLASSES");
    text_tag(out, 0, "ENDSEC");
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "TABLES");
    vport_table(out, extent, snap_mm);
    ltype_table(out);
    layer_table(out, layers);
    style_table(out);
    empty_table(out, "VIEW", handle::view_table);
    empty_table(out, "UCS", handle::ucs_table);
    appid_table(out);
    dimstyle_table(out);
    block_record_table(out);
    text_tag(out, 0, "ENDSEC");
    blocks_section(out);
}

std::string entity_start(std::string_view type, std::string_view layer, std::uint64_t entity)
{
    std::string out;
    text_tag(out, 0, type);
    handle_tag(out, 5, entity);
    handle_tag(out, 330, handle::model_space_record);
    text_tag(out, 100, "AcDbEntity");
    text_tag(out, 8, layer);
    return out;
}

} // namespace dxf

} // namespace domino
