// The preview box and its scale, the mappings out of tile millimetres (to
// preview pixels and to bitmap pixels) and from bitmap pixels to the preview,
// and the size of the standing picture.
#pragma once

#include "params/parameter_table.h"

#include <optional>

namespace domino {

// Preview layout, in screen pixels.
constexpr double preview_box_left = 8;
constexpr double preview_box_top = 20;
constexpr double preview_box_width = 280;
constexpr double preview_box_height = 400;

struct PreviewScale {
    float preview_scale = 0;    // preview pixels per mm
    float preview_offset_x = 0; // px from the box's left edge to the tile's
    float preview_offset_y = 0; // px from the box's top edge to the tile's
    float preview_tool_px = 0;  // preview pixels per bitmap pixel
};

struct BitmapSize {
    float bitmap_width_px = 0;  // standing picture, whole pixels
    float bitmap_height_px = 0; // twice the width
};

struct ScreenPoint {
    double x = 0;
    double y = 0;
};

void compute_preview_scale(const WorkingValues& working, PreviewScale& scale);
ScreenPoint to_preview(const PreviewScale& scale, double x_mm, double y_mm);
// A point in bitmap pixels of the standing picture on the preview, where an
// export marks its steps: the tile's corner, then preview_tool_px screen
// pixels per bitmap pixel.
ScreenPoint bitmap_to_preview(const PreviewScale& scale, double x_px, double y_px);
// Millimetres in bitmap pixels, one pixel per head diameter: the one place
// that divides by the head diameter (an infinity or NaN for a diameter of 0).
double to_bitmap_px(double mm, float tool_diameter_mm);
// floor(width / tool) on the unrounded quotient, height twice that; nothing
// when the size is not defined: a tool diameter of 0 or less, a quotient that
// is not finite, or a size beyond the single range (only an edited settings
// file gives these). A tile narrower than one head has a defined picture of
// 0 x 0 pixels.
std::optional<BitmapSize> compute_bitmap_size(const WorkingValues& working);

} // namespace domino
