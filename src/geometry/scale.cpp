// The preview box's scale and offsets, the mappings out of tile millimetres
// (to preview pixels and to bitmap pixels) and from bitmap pixels to the
// preview, and the size of the standing picture.
#include "geometry/scale.h"

#include "base/numeric.h"

#include <cmath>

namespace domino {

void compute_preview_scale(const WorkingValues& working, PreviewScale& scale)
{
    const double width = working.width_mm;
    const double height = working.height_mm;
    // Equality keeps the width-based value.
    double s = ieee_divide(preview_box_width, width);
    if (s * height > preview_box_height)
        s = ieee_divide(preview_box_height, height);
    // The tile fills 80 % of the box; the constant is the nearest single, like
    // every number of the program.
    scale.preview_scale = to_single(s * double{ 0.8f });
    const double preview_scale = scale.preview_scale;
    scale.preview_offset_x = to_single((preview_box_width - preview_scale * width) / 2);
    scale.preview_offset_y = to_single((preview_box_height - preview_scale * height) / 2);
    scale.preview_tool_px = to_single(preview_scale * working.tool_diameter_mm);
}

ScreenPoint to_preview(const PreviewScale& scale, double x_mm, double y_mm)
{
    return ScreenPoint{ preview_box_left + scale.preview_offset_x + x_mm * scale.preview_scale,
                        preview_box_top + scale.preview_offset_y + y_mm * scale.preview_scale };
}

ScreenPoint bitmap_to_preview(const PreviewScale& scale, double x_px, double y_px)
{
    return ScreenPoint{ preview_box_left + double{ scale.preview_offset_x } + x_px * scale.preview_tool_px,
                        preview_box_top + double{ scale.preview_offset_y } + y_px * scale.preview_tool_px };
}

double to_bitmap_px(double mm, float tool_diameter_mm)
{
    return ieee_divide(mm, tool_diameter_mm);
}

std::optional<BitmapSize> compute_bitmap_size(const WorkingValues& working)
{
    if (!(working.tool_diameter_mm > 0))
        return std::nullopt;
    // The floor is taken on the unrounded quotient: 15 / 0.15 gives 99, since
    // the single 0.15 lies slightly above 0.15.
    const double quotient = to_bitmap_px(working.width_mm, working.tool_diameter_mm);
    if (!std::isfinite(quotient))
        return std::nullopt;
    const float width_px = to_single(std::floor(quotient));
    const float height_px = to_single(2.0 * width_px);
    // A size beyond the single range leaves no usable mapping either.
    if (!std::isfinite(height_px))
        return std::nullopt;
    return BitmapSize{ width_px, height_px };
}

} // namespace domino
