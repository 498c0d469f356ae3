// Tile geometry: the preview box and its scale, the bitmap size, the circle
// table, the tile and pip layout, and the stepping of every tool path. It
// draws on the Screen it is given and hands each step to the PlotTarget it is
// given; nothing here knows BMP files or keeps an export's state.
#pragma once

#include "console/screen.h"
#include "params/parameter_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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

// A step point of the tool-path stepping, in bitmap pixels of the standing
// picture, unrounded.
struct StepPoint {
    float x = 0;
    float y = 0;
};

// What an element of a tile is: a pip or the separator band.
enum class ElementKind { pip, separator };

// Where an export's steps go: its two open files. draw_tile hands each step
// point over in drawing order together with the number of the element it
// belongs to.
class PlotTarget {
public:
    virtual ~PlotTarget() = default;
    // An element begins; its passes follow. Once per element, never per
    // step: a target that has no use for it ignores it.
    virtual void begin_element(int /*element*/, ElementKind /*kind*/) {}
    // One pass that has steps inside the picture, before they are plotted:
    // the first and the last of those steps, in drawing order (the same
    // point for a single step). Once per pass; ignored unless wanted.
    virtual void plot_pass(StepPoint /*first*/, StepPoint /*last*/, int /*element*/) {}
    // One step point: floored, turned for the lying layout and stored into
    // both files in that order; a point outside the picture is dropped.
    virtual void plot_step(StepPoint point, int element) = 0;
    // The steps of one pass that are known to land, once each, on the columns
    // first_column to last_column (first_column <= last_column) of the
    // standing picture's row `row`: the pixels that plot_step would give for
    // each of them, plotted at once. Columns outside the picture are dropped.
    virtual void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) = 0;
};

// The layout of the tile on the preview and in the bitmap files, and the
// circle table; nothing of an export.
struct GeometryState {
    PreviewScale scale{};
    BitmapSize bitmap_size{}; // as last built for the status screen; 0 x 0 where not defined
    CircleTable circle_table{};
};

// Everything draw_tile reads besides the geometry state.
struct TileInputs {
    const WorkingValues& working;
    const std::array<std::string, 9>& pip_patterns;
    float width_percent_mm; // width_mm / 100 (see drawn_values)
};

void compute_preview_scale(const WorkingValues& working, PreviewScale& scale);
ScreenPoint to_preview(const PreviewScale& scale, double x_mm, double y_mm);
// Millimetres in bitmap pixels, one pixel per head diameter: the one place
// that divides by the head diameter (an infinity or NaN for a diameter of 0).
double to_bitmap_px(double mm, float tool_diameter_mm);
ScreenPoint to_bitmap(const WorkingValues& working, double x_mm, double y_mm);
// floor(width / tool) on the unrounded quotient, height twice that; nothing
// when the size is not defined: a tool diameter of 0 or less, a quotient that
// is not finite, or a size beyond the single range (only an edited settings
// file gives these). A tile narrower than one head has a defined picture of
// 0 x 0 pixels.
std::optional<BitmapSize> compute_bitmap_size(const WorkingValues& working);

void build_circle_table(CircleTable& table);

// Blanks text rows 1 to 28, columns 1 to 38.
void clear_preview(Screen& screen);

// Draws one segment on the preview and, with a plot target (an export),
// steps it: a red mark on the preview at every step, and every step inside
// the picture to the target as part of `element`. Only segments in
// path_colour are stepped.
void draw_path_segment(Screen& screen, const PathSegment& segment, const WorkingValues& working,
                       const GeometryState& geometry, PlotTarget* target = nullptr, int element = 0);

// One pip's passes, drawn and, with a target, stepped as `element`.
void draw_pip(Screen& screen, const TileInputs& inputs, const GeometryState& geometry, float pip_diameter_mm,
              float cx_mm, float cy_mm, PlotTarget* target = nullptr, int element = 0);

// Frame, outline, fill, upper pips, separator passes, lower pips; with a
// plot target (an export) every pip and separator pass is also stepped into
// it. Returns the number of the last element drawn (0 to 17).
int draw_tile(Screen& screen, const TileInputs& inputs, const GeometryState& geometry,
              PlotTarget* target = nullptr);

// How many points an export of the tile would plot inside the picture of
// `geometry.bitmap_size`, counted over the same passes and steps as draw_tile
// walks (saturating at UINT64_MAX). Counting stops as soon as the total
// exceeds `stop_above`, so a refusal costs no more than the limit. Draws nothing.
std::uint64_t count_export_points(const TileInputs& inputs, const GeometryState& geometry,
                                  std::uint64_t stop_above = UINT64_MAX);

} // namespace domino
