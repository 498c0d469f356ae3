// The template's route: the white pixels of the one-bit file milled as the
// head's path, each element at the depth the element file gives it (the pips
// at one depth, the separator at another), in layers no thicker than the
// step-down. It is built from the recorded runs (geometry/plot_runs),
// never from the pictures, and streams its moves to the sink it is given:
// the final owner of every pixel (toolpath/final_owners), each element's path
// over its pixels (toolpath/element_path), the order of the elements (nearest
// next, from X0 Y0) and the layers (toolpath/layers), between the start and
// the end every program shares (toolpath/move_stream).
#pragma once

#include "geometry/plot_runs.h"
#include "toolpath/element_path.h"
#include "toolpath/gcode_settings.h"
#include "toolpath/moves.h"

#include <cstdint>
#include <vector>

namespace domino {

class MoveStream;

// The picture the route's coordinates are taken on: the one-bit file's, the
// centre of file pixel (i, j), j counted from the bottom edge, at
// ((i + 0.5) d - ox, (j + 0.5) d - oy), the origin (ox, oy) the picture's
// lower-left corner, its centre or the tile's lower-left corner as the
// settings say.
struct RoutePicture {
    double head_mm = 0;             // one pixel, as head_diameter_mm gives it
    std::int64_t file_width_px = 0; // as the one-bit file's header
    std::int64_t file_height_px = 0;
    bool lying = false;
    // The picture's lower-left corner on the tile, from the tile's: where
    // X0 Y0 lies for GcodeOrigin::tile.
    double corner_x_mm = 0;
    double corner_y_mm = 0;
};

class TemplateRoute {
public:
    // `settings` as usable_gcode_settings gives them; the route keeps a copy.
    TemplateRoute(const RecordedPlots& plots, const RoutePicture& picture, const GcodeSettings& settings);

    // False where the picture's coordinates cannot be written in whole units
    // (only an edited settings file comes near) or the head has no size: no
    // program is made then.
    bool writable() const { return m_writable; }
    const std::vector<ToolUnits>& pip_layers() const { return m_pip_layers; }
    const std::vector<ToolUnits>& separator_layers() const { return m_separator_layers; }
    // About how many moves mill makes, from the runs (at least as many in
    // all but contrived cases), for a text to be reserved once.
    std::uint64_t expected_moves() const;

    // The program's moves: the start, every element in turn (from X0 Y0,
    // then from where each ends, the element with the nearest start, the
    // earlier in the element file on a tie, milled from that start), the
    // end. An element's third and later layers come as repeats of its
    // second (LayerRepeat), which the sink may make move by move. Gives the
    // elements in milling order.
    std::vector<int> mill(MoveSink& sink) const;
    // The same with the elements in the element file's order, each from its
    // start nearest to where the one before ended: what the milling order is
    // measured against.
    void mill_in_file_order(MoveSink& sink) const;

private:
    // A point of the program in units, and whether the head lifts to reach it.
    struct UnitPoint {
        ToolUnits x = 0;
        ToolUnits y = 0;
        bool lifted = false;
    };
    // An element before its path is laid: its runs, its layers, and the
    // points its path may begin at.
    struct ElementPlan {
        int element = 0;
        std::vector<OwnedRun> runs;
        const std::vector<ToolUnits>* layers = nullptr; // depths in units, deepest last
        std::vector<PathStart> starts;
        std::vector<UnitPoint> start_points; // the starts in units
    };
    // An element's path in units.
    struct MilledElement {
        std::vector<UnitPoint> path;
        std::vector<UnitPoint> back; // from the path's end to its start, down
        bool back_lifted = false;    // no way back down: lifted instead
    };

    UnitPoint at(const PathPoint& point) const;
    MilledElement lay_out(const ElementPlan& plan, ToolUnits x, ToolUnits y) const;
    void mill_element(MoveStream& stream, const ElementPlan& plan, const MilledElement& milled) const;
    void layer(MoveStream& stream, const MilledElement& e, ToolUnits depth, bool after_another) const;

    GcodeSettings m_settings;
    RoutePicture m_picture;
    double m_origin_x_mm = 0;
    double m_origin_y_mm = 0;
    bool m_writable = false;
    std::vector<ToolUnits> m_pip_layers;
    std::vector<ToolUnits> m_separator_layers;
    std::vector<ElementPlan> m_plans; // in the element file's order (by number)
};

} // namespace domino
