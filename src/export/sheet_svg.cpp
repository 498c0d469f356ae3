// The picture of the set on its board (export/sheet_svg.h): plain SVG
// shapes in millimetres, numbers in fixed notation the same in every locale.
#include "export/sheet_svg.h"

#include "export/tile_frame.h"
#include "writers/decimal_text.h"

#include <algorithm>
#include <cstddef>

namespace domino {

namespace {

// The number of a coordinate, to the 0.0001 mm the programs are written in.
std::string number(double value)
{
    return fixed_decimals(value, 4).value_or("0");
}

// The board's frame has y up; the picture's y runs down from its top edge.
class SheetPicture {
public:
    explicit SheetPicture(double height_mm)
        : m_height(height_mm)
    {
    }

    // A rectangle of the board's frame, from its lower-left corner.
    std::string rect(double x, double y, double width, double height, std::string_view attributes) const
    {
        return "<rect x=\"" + number(x) + "\" y=\"" + number(m_height - y - height) + "\" width=\"" + number(width) +
               "\" height=\"" + number(height) + "\" " + std::string(attributes) + "/>\n";
    }

    std::string circle(double cx, double cy, double radius, std::string_view attributes) const
    {
        return "<circle cx=\"" + number(cx) + "\" cy=\"" + number(m_height - cy) + "\" r=\"" + number(radius) + "\" " +
               std::string(attributes) + "/>\n";
    }

    std::string text(double x, double y, double size, std::string_view content) const
    {
        return "<text x=\"" + number(x) + "\" y=\"" + number(m_height - y) + "\" font-size=\"" + number(size) +
               "\" font-family=\"sans-serif\" fill=\"#a00000\">" + std::string(content) + "</text>\n";
    }

private:
    double m_height = 0;
};

float pip_count_of(char c)
{
    return (c >= '0' && c <= '9') ? static_cast<float>(c - '0') : 0.0f;
}

} // namespace

std::vector<SheetTile> set_tiles(const ParameterState& params, const DesignDepths& depths)
{
    std::vector<SheetTile> tiles;
    const std::string& list = params.tile_list;
    const std::size_t count = std::min<std::size_t>(28, list.size() / 2);
    tiles.reserve(count);
    WorkingValues working = params.working;
    for (std::size_t k = 0; k < count; ++k) {
        working.upper_pips = pip_count_of(list[2 * k]);
        working.lower_pips = pip_count_of(list[2 * k + 1]);
        const TileFrame frame = build_tile_frame(working);
        const TileInputs inputs = tile_inputs(frame, params.pip_patterns);
        tiles.push_back(SheetTile{ list.substr(2 * k, 2),
                                   laid_out(tile_design(inputs, depths), is_lying(frame.drawn.working.orientation)) });
    }
    return tiles;
}

std::string sheet_svg_document(const SheetLayout& layout, const std::vector<SheetTile>& tiles,
                               const std::vector<TileTab>& tabs, double outline_cutter_mm)
{
    const double width = layout.sheet.width_mm;
    const double height = layout.sheet.height_mm;
    const SheetPicture picture(height);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                       number(width) + "mm\" height=\"" + number(height) + "mm\" viewBox=\"0 0 " + number(width) + " " +
                       number(height) + "\">\n";
    text += "<title>The set on a " + number(width) + " x " + number(height) + " mm board</title>\n";
    text += "<rect id=\"board\" x=\"0\" y=\"0\" width=\"" + number(width) + "\" height=\"" + number(height) +
            "\" fill=\"#f4ecd8\" stroke=\"#000000\" stroke-width=\"0.2\"/>\n";
    const double tile_w = layout.tile_width_mm;
    const double tile_h = layout.tile_height_mm;
    const double name_size = std::min(tile_w, tile_h) / 6;
    const std::size_t count = std::min(tiles.size(), layout.corners.size());
    for (std::size_t k = 0; k < count; ++k) {
        const SheetTile& tile = tiles[k];
        const std::string name = tile_name_text(tile.name);
        const double x0 = layout.corners[k].x_mm;
        const double y0 = layout.corners[k].y_mm;
        text += "<g id=\"tile-" + name + "\" class=\"tile\">\n";
        text += picture.rect(x0, y0, tile_w, tile_h,
                             "class=\"outline\" fill=\"#ffffff\" stroke=\"#0000c0\" "
                             "stroke-width=\"0.1\"");
        for (const DesignElement& e : tile.design.elements) {
            const double cx = x0 + e.centre.x_mm;
            const double cy = y0 + e.centre.y_mm;
            if (e.shape == DesignShape::disc)
                text += picture.circle(cx, cy, e.size_x_mm / 2, "class=\"pocket\" fill=\"#606060\"");
            else
                text += picture.rect(cx - e.size_x_mm / 2, cy - e.size_y_mm / 2, e.size_x_mm, e.size_y_mm,
                                     "class=\"pocket\" fill=\"#606060\"");
        }
        for (const TileTab& tab : tabs) {
            const SheetRect r = tab_footprint(tab, layout.corners[k], tile_w, tile_h, outline_cutter_mm);
            text += picture.rect(r.x_mm, r.y_mm, r.width_mm, r.height_mm, "class=\"tab\" fill=\"#e07000\"");
        }
        text += picture.text(x0 + name_size / 3, y0 + tile_h - name_size * 1.2, name_size, name);
        text += "</g>\n";
    }
    text += "</svg>\n";
    return text;
}

} // namespace domino
