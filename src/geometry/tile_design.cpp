// The tile's design from the same layout the drawing walks: the pip centres
// and diameter as the drawing computes them, the separator from its passes.
#include "geometry/tile_design.h"

#include "geometry/tile.h"
#include "geometry/tool_paths.h"

#include <cmath>
#include <utility>

namespace domino {

namespace {

bool positive(double value)
{
    return value > 0 && std::isfinite(value);
}

} // namespace

TileDesign tile_design(const TileInputs& inputs, const DesignDepths& depths)
{
    const WorkingValues& w = inputs.working;
    TileDesign design;
    design.width_mm = w.width_mm;
    design.height_mm = w.height_mm;
    const double height = w.height_mm;
    const bool round = w.pip_type == static_cast<float>(PipType::round);
    const bool square = w.pip_type == static_cast<float>(PipType::square);
    int element = 0;
    paths::for_each_element(
        inputs,
        [&](float diameter, float cx, float cy) {
            ++element;
            const double size = diameter;
            if (!(round || square) || !positive(size) || !std::isfinite(cx) || !std::isfinite(cy))
                return;
            design.elements.push_back(DesignElement{ element, ElementKind::pip,
                                                     round ? DesignShape::disc : DesignShape::square,
                                                     DesignPoint{ cx, height - cy }, size, size, depths.pip_mm });
        },
        [&] {
            ++element;
            const paths::SeparatorPasses band = paths::make_separator_passes(w);
            if (!(band.last_p >= 0))
                return;
            const double head = w.tool_diameter_mm;
            const double first_y = band.pass(0).y1;
            const double last_y = band.pass(band.last_p).y1;
            const double length = std::fabs(double{ band.x2 } - band.x1);
            if (!positive(length) || !positive(head) || !std::isfinite(first_y) || !std::isfinite(last_y))
                return;
            const double centre_x = (double{ band.x1 } + band.x2) / 2;
            const double centre_y = height - (first_y + last_y) / 2;
            design.elements.push_back(DesignElement{ element, ElementKind::separator, DesignShape::rectangle,
                                                     DesignPoint{ centre_x, centre_y }, length + head,
                                                     std::fabs(last_y - first_y) + head, depths.separator_mm });
        });
    return design;
}

DesignPoint lying_point(DesignPoint standing, double standing_height_mm)
{
    return DesignPoint{ standing_height_mm - standing.y_mm, standing.x_mm };
}

TileDesign laid_out(const TileDesign& standing, bool lying)
{
    if (!lying)
        return standing;
    TileDesign turned = standing;
    turned.lying = true;
    turned.width_mm = standing.height_mm;
    turned.height_mm = standing.width_mm;
    for (DesignElement& e : turned.elements) {
        e.centre = lying_point(e.centre, standing.height_mm);
        std::swap(e.size_x_mm, e.size_y_mm);
    }
    return turned;
}

DesignPoint picture_corner(const TileDesign& laid, const BitmapSize& picture, double pixel_mm)
{
    if (laid.lying)
        return DesignPoint{};
    return DesignPoint{ 0, laid.height_mm - double{ picture.bitmap_height_px } * pixel_mm };
}

} // namespace domino
