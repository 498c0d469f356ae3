// Tile geometry: the preview box and its scale, the bitmap size, the circle
// table, the tile and pip layout, and the stepping of every tool path. The
// plots of the export arrive through PlotTarget; nothing here knows BMP files.
#pragma once

#include "console/console.h"
#include "params/parameter_table.h"

#include <array>
#include <cstdint>

namespace domino {

// Preview layout, in screen pixels, and the drawing colours.
constexpr double preview_box_left = 8;
constexpr double preview_box_top = 20;
constexpr double preview_box_width = 280;
constexpr double preview_box_height = 400;
constexpr int frame_colour = 7; // light grey
constexpr int tile_colour = 8;  // dark grey
constexpr int path_colour = 15; // white
constexpr int mark_colour = 4;  // red: one mark per exported step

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

// Half-widths of a circle of radius 200 at the heights 0 to 200.
using CircleTable = std::array<float, 201>;

// One straight line of a tile, in tile millimetres; direction matters for the stepping.
struct PathSegment {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    int colour = 0;
};

// The two pixel plots of an export. Both work on the shared step point: the
// one-bit plot floors it and, for the lying layout, turns it in place; the
// eight-bit plot then uses it as the one-bit plot left it.
class PlotTarget {
public:
    virtual ~PlotTarget() = default;
    virtual void plot_one_bit(float& plot_x, float& plot_y) = 0;
    virtual void plot_eight_bit(float& plot_x, float& plot_y, int element_counter) = 0;
};

struct GeometryState {
    PreviewScale scale{};
    BitmapSize bitmap_size{};
    CircleTable circle_table{};
    int element_counter = 0;           // element being drawn, 0 to 17
    bool export_active = false;        // set only while an export draws into its files
    float plot_x = 0;                  // step point, bitmap px of the standing picture
    float plot_y = 0;
    PlotTarget* plot_target = nullptr; // the open files while export_active is set
};

// Everything draw_tile reads besides the geometry state.
struct TileInputs {
    const WorkingValues& working;
    const std::array<std::string, 9>& pip_patterns;
    float width_percent_mm; // width_mm / 100 as the main loop last computed it
};

void compute_preview_scale(const WorkingValues& working, PreviewScale& scale);
ScreenPoint to_preview(const PreviewScale& scale, double x_mm, double y_mm);
ScreenPoint to_bitmap(const WorkingValues& working, double x_mm, double y_mm);
// floor(width / tool) on the unrounded quotient, height twice that; 0 x 0 when
// the tool diameter is 0 or less, or the size is not finite as a single.
void compute_bitmap_size(const WorkingValues& working, BitmapSize& size);

void build_circle_table(CircleTable& table);

// Blanks text rows 1 to 28, columns 1 to 38.
void clear_preview(Console& console);

// Draws one segment on the preview and, while exporting, steps it into the
// plot target (only segments in path_colour).
void draw_path_segment(Console& console, const PathSegment& segment,
                       const WorkingValues& working, GeometryState& geometry);

void draw_pip(Console& console, const TileInputs& inputs, GeometryState& geometry,
              float pip_diameter_mm, float cx_mm, float cy_mm);

// Frame, outline, fill, upper pips, separator passes, lower pips.
void draw_tile(Console& console, const TileInputs& inputs, GeometryState& geometry);

// How many points an export of the tile would plot inside the picture of
// `geometry.bitmap_size`, counted over the same passes and steps as draw_tile
// walks (saturating at UINT64_MAX). Counting stops as soon as the total
// exceeds `stop_above`, so a refusal costs no more than the limit. Draws nothing.
std::uint64_t count_export_points(const TileInputs& inputs, const GeometryState& geometry,
                                  std::uint64_t stop_above = UINT64_MAX);

} // namespace domino
