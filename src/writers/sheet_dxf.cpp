// The board's DXF (writers/sheet_dxf.h) in the frame every DXF of the
// program shares (writers/dxf_document).
#include "writers/sheet_dxf.h"

#include "writers/dxf_design_layers.h"
#include "writers/dxf_document.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace domino {

namespace {

using namespace dxf;

constexpr std::string_view board_layer = "BOARD";
constexpr std::string_view outlines_layer = "OUTLINES";
constexpr std::string_view tabs_layer = "TABS";
constexpr std::string_view names_layer = "NAMES";

class BoardEntities {
public:
    explicit BoardEntities(std::string& out)
        : m_out(out)
    {
    }

    std::uint64_t next_handle() const { return m_next; }

    // A closed LWPOLYLINE through `corners` on `layer`.
    void polygon(std::string_view layer, const std::vector<DesignPoint>& corners)
    {
        m_out += entity_start("LWPOLYLINE", layer, m_next++);
        polygon_tags(m_out, corners);
    }

    void rectangle(std::string_view layer, const SheetRect& r)
    {
        polygon(layer, { { r.x_mm, r.y_mm },
                         { r.x_mm + r.width_mm, r.y_mm },
                         { r.x_mm + r.width_mm, r.y_mm + r.height_mm },
                         { r.x_mm, r.y_mm + r.height_mm } });
    }

    void circle(std::string_view layer, DesignPoint centre, double radius_mm)
    {
        m_out += entity_start("CIRCLE", layer, m_next++);
        circle_tags(m_out, centre, radius_mm);
    }

    // A line of text whose baseline starts at `at`.
    void text(std::string_view layer, DesignPoint at, double height_mm, std::string_view content)
    {
        m_out += entity_start("TEXT", layer, m_next++);
        text_tag(m_out, 100, "AcDbText");
        point_tags(m_out, 10, at.x_mm, at.y_mm);
        number_tag(m_out, 40, height_mm);
        text_tag(m_out, 1, content);
        text_tag(m_out, 100, "AcDbText");
    }

    // The XDATA of the entity written last: the tile's name, and the element
    // number where it is one of the design's.
    void tile_tags(std::string_view name, int element = 0)
    {
        text_tag(m_out, 1001, dxf_application);
        text_tag(m_out, 1000, name);
        if (element > 0)
            integer_tag(m_out, 1070, std::clamp(element, 0, 32767));
    }

private:
    std::string& m_out;
    std::uint64_t m_next = handle::first_entity;
};

} // namespace

std::string sheet_dxf_document(const SheetLayout& layout, const std::vector<std::string>& names,
                               const std::vector<TileDesign>& designs, const std::vector<TileTab>& tabs,
                               double outline_cutter_mm, const DesignDepths& depths)
{
    const double width = layout.sheet.width_mm;
    const double height = layout.sheet.height_mm;
    Extent extent;
    extent.add(0, 0);
    extent.add(width, height);

    const std::array<DxfDesignLayer, 2> design_layers = dxf_design_layers(depths);
    // A grey board, green outlines, yellow tabs, white names, and the
    // design's colours as a tile's own DXF has them.
    const std::vector<Layer> layers = {
        { "0", 7 },
        { std::string(board_layer), 8 },
        { std::string(outlines_layer), 3 },
        { std::string(tabs_layer), 2 },
        { std::string(names_layer), 7 },
        { design_layers[0].name, design_layers[0].colour },
        { design_layers[1].name, design_layers[1].colour },
    };
    static_assert(max_layers >= 7);

    std::string body;
    tables_and_blocks(body, extent, 1, layers);
    text_tag(body, 0, "SECTION");
    text_tag(body, 2, "ENTITIES");
    BoardEntities entities(body);
    entities.rectangle(board_layer, SheetRect{ 0, 0, width, height });

    const double tile_w = layout.tile_width_mm;
    const double tile_h = layout.tile_height_mm;
    const double name_size = std::min(tile_w, tile_h) / 6;
    const std::size_t count = std::min({ names.size(), designs.size(), layout.corners.size() });
    for (std::size_t k = 0; k < count; ++k) {
        const std::string name = tile_name_text(names[k]);
        const DesignPoint corner = layout.corners[k];
        entities.rectangle(outlines_layer, SheetRect{ corner.x_mm, corner.y_mm, tile_w, tile_h });
        entities.tile_tags(name);
        for (const TileTab& tab : tabs) {
            entities.rectangle(tabs_layer, tab_footprint(tab, corner, tile_w, tile_h, outline_cutter_mm));
            entities.tile_tags(name);
        }
        entities.text(names_layer, DesignPoint{ corner.x_mm + name_size / 3, corner.y_mm + tile_h - name_size * 1.2 },
                      name_size, name);
        entities.tile_tags(name);
        for (const DxfDesignShape& shape : dxf_laid_out_shapes(designs[k], corner)) {
            const std::string_view layer = design_layers.at(shape.layer).name;
            if (shape.circle)
                entities.circle(layer, shape.centre, shape.radius_mm);
            else
                entities.polygon(layer, shape.corners);
            entities.tile_tags(name, shape.element);
        }
    }

    std::string document = header_start(extent, width, height);
    document += hex_handle(entities.next_handle());
    document += '\n';
    document += body;
    document += document_ending();
    return document;
}

} // namespace domino
