// The design's layers of the DXF: their names from the depths, and the
// design's elements moved from the tile's frame to the picture's.
#include "writers/dxf_design_layers.h"

#include "writers/decimal_text.h"

#include <cmath>

namespace domino {

namespace {

// The depth as a layer's name holds it.
std::string depth_text(double depth_mm)
{
    return fixed_decimals(depth_mm, 9).value_or("0");
}

// Whether nine decimals tell a length from zero.
bool shown(double length_mm)
{
    return length_mm > 0 && std::isfinite(length_mm) && depth_text(length_mm) != "0";
}

} // namespace

std::array<DxfDesignLayer, 2> dxf_design_layers(const DesignDepths& depths)
{
    return { { { "PIPS_" + depth_text(depths.pip_mm) + "MM", 6 },
               { "SEPARATOR_" + depth_text(depths.separator_mm) + "MM", 30 } } };
}

std::vector<DxfDesignShape> dxf_design_shapes(const DxfDesign& design, const FilePicture& picture)
{
    const TileDesign laid = laid_out(design.standing, picture.lying);
    // The one-bit file's picture, standing.
    const BitmapSize standing{ static_cast<float>(picture.standing_width_px()),
                               static_cast<float>(picture.standing_height_px()) };
    const DesignPoint corner = picture_corner(laid, standing, picture.head_mm);
    return dxf_laid_out_shapes(laid, DesignPoint{ -corner.x_mm, -corner.y_mm });
}

std::vector<DxfDesignShape> dxf_laid_out_shapes(const TileDesign& laid, DesignPoint shift)
{
    std::vector<DxfDesignShape> shapes;
    for (const DesignElement& e : laid.elements) {
        if (!shown(e.size_x_mm) || !shown(e.size_y_mm))
            continue;
        DxfDesignShape shape;
        shape.layer = e.kind == ElementKind::separator ? dxf_separator_layer : dxf_pips_layer;
        shape.element = e.element;
        const DesignPoint centre{ e.centre.x_mm + shift.x_mm, e.centre.y_mm + shift.y_mm };
        if (e.shape == DesignShape::disc) {
            shape.circle = true;
            shape.centre = centre;
            shape.radius_mm = e.size_x_mm / 2;
        } else {
            const double half_x = e.size_x_mm / 2;
            const double half_y = e.size_y_mm / 2;
            shape.corners = { { centre.x_mm - half_x, centre.y_mm - half_y },
                              { centre.x_mm + half_x, centre.y_mm - half_y },
                              { centre.x_mm + half_x, centre.y_mm + half_y },
                              { centre.x_mm - half_x, centre.y_mm + half_y } };
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

} // namespace domino
