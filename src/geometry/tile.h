// Tile geometry: the circle table, the tile and pip layout on the preview and
// in the picture, and the drawing that steps every tool path. It draws on the
// Screen it is given and hands each step to the PlotTarget it is given;
// nothing here knows BMP files or keeps an export's state.
#pragma once

#include "console/screen.h"
#include "geometry/plot_target.h"
#include "geometry/scale.h"
#include "params/parameter_table.h"

#include <array>
#include <cstdint>
#include <string>

namespace domino {

// The drawing colours.
constexpr int frame_colour = 7; // light grey
constexpr int tile_colour = 8;  // dark grey
constexpr int path_colour = 15; // white
constexpr int mark_colour = 4;  // red: one mark per exported step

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

// The preview scale of the tile drawn last and the circle table; nothing of
// an export. The picture an export clips its steps to is handed to the
// drawing that plots.
struct GeometryState {
    PreviewScale scale{};
    CircleTable circle_table{};
};

// Everything draw_tile reads besides the geometry state.
struct TileInputs {
    const WorkingValues& working;
    const std::array<std::string, 9>& pip_patterns;
    float width_hundredth_mm; // width_mm / 100, the unit of the pip size (see drawn_values)
};

void build_circle_table(CircleTable& table);

// Blanks text rows 1 to 28, columns 1 to 38.
void clear_preview(Screen& screen);

void draw_path_segment(Screen& screen, const PathSegment& segment, const WorkingValues& working,
                       const GeometryState& geometry);
// The same during an export: the segment is also stepped, with a red mark on
// the preview at every step and every step inside the standing picture
// `picture` to the target as part of `element`. Only segments in path_colour
// are stepped.
void draw_path_segment(Screen& screen, const PathSegment& segment, const WorkingValues& working,
                       const GeometryState& geometry, const BitmapSize& picture, PlotTarget& target, int element);

// One pip's passes, drawn on the preview; with a picture and a target also
// stepped as `element`.
void draw_pip(Screen& screen, const TileInputs& inputs, const GeometryState& geometry, float pip_diameter_mm,
              float cx_mm, float cy_mm);
void draw_pip(Screen& screen, const TileInputs& inputs, const GeometryState& geometry, float pip_diameter_mm,
              float cx_mm, float cy_mm, const BitmapSize& picture, PlotTarget& target, int element);

// Frame, outline, fill, upper pips, separator passes, lower pips. Returns the
// number of the last element drawn (0 to 17).
int draw_tile(Screen& screen, const TileInputs& inputs, const GeometryState& geometry);
// The same during an export: every pip and separator pass is also stepped
// into `target`, clipped to the standing picture `picture`.
int draw_tile(Screen& screen, const TileInputs& inputs, const GeometryState& geometry, const BitmapSize& picture,
              PlotTarget& target);
// How many times the overload above has stepped a tile into a target since
// the program started: an export draws its tile once, whatever it writes.
std::uint64_t tiles_stepped_into_targets();

// How many points an export of the tile would plot inside the standing
// picture `picture`, counted over the same passes and steps as draw_tile
// walks (saturating at UINT64_MAX). Counting stops as soon as the total
// exceeds `stop_above`, so a refusal costs no more than the limit. Draws nothing.
std::uint64_t count_export_points(const TileInputs& inputs, const GeometryState& geometry, const BitmapSize& picture,
                                  std::uint64_t stop_above = UINT64_MAX);

} // namespace domino
