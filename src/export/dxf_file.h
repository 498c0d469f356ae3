// The DXF of an export, for CAD and CAM programs that draw their own pockets:
// an R2000 drawing in millimetres over the picture of the one-bit file, laid
// out as an image viewer shows that file (the lying layout turned as the file
// is) with Y up and the origin at the picture's lower-left corner. Its layers:
// POCKETS, the outline of what the head removes for each element (the union
// of the head's discs along its passes, cut by the picture's edge); PASSES,
// the centre lines of the passes; PICTURE, the one-bit file's extent; OUTLINE,
// the tile. The tile is drawn once more for it, off screen, after the other
// files are written, and the text is written whole or not at all.
#pragma once

#include "console/console.h"
#include "export/bmp_files.h"
#include "export/export_observer.h"
#include "export/true_picture.h"
#include "export/true_scale.h"
#include "geometry/plot_target.h"
#include "geometry/tile.h"
#include "params/parameter_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace domino {

// Shown at row 3, column 1 in red when the DXF of a tile is left out, and the
// reasons given outside the window.
constexpr std::string_view dxf_too_large_message = "DXF NEM MENTHETO: tul nagy";
constexpr std::string_view dxf_too_large_reason = "not written, the DXF would exceed 256 MiB";
constexpr std::string_view dxf_no_picture_message = "DXF NEM MENTHETO: ures kep";
constexpr std::string_view dxf_no_picture_reason = no_pixel_reason;

// The application name of the XDATA that numbers each entity's element.
constexpr std::string_view dxf_application = "DOMINO";

// The picture of the one-bit file and the tile on it, and whether the pips
// are round (their pockets may be circles).
struct DxfPicture : TruePicture {
    bool round_pips = false;
};

// The picture of the working values' one-bit file.
DxfPicture dxf_picture(const WorkingValues& working, const BmpLayout& one_bit);

// A number as the DXF holds it: fixed notation rounded to nine decimals,
// without trailing zeros or a trailing point, never an exponent, the same in
// every locale; zero (also -0, what rounds to it and what is not finite) is "0".
std::string dxf_number(double value);

// The DXF beside a one-bit file: "dom1_34.bmp" gives "dom1_34.dxf".
std::string dxf_name_for(const std::string& one_bit_name);

// --- Pockets -----------------------------------------------------------------------------

// One horizontal pass of an element in the standing picture's frame: x to the
// right, y up from the picture's lower edge, in mm.
struct PocketPass {
    double left_x_mm = 0; // left_x_mm <= right_x_mm
    double right_x_mm = 0;
    double y_mm = 0;
};

// A vertex of a closed outline; `bulge` is tan(a / 4) of the arc to the next
// vertex (a the angle it turns, positive counter-clockwise), 0 for a line.
struct OutlineVertex {
    double x_mm = 0;
    double y_mm = 0;
    double bulge = 0;
};

// The outline of one element's pocket.
struct PocketOutline {
    enum class Shape { none, circle, polyline };
    Shape shape = Shape::none;
    // A circle: the centre and radius.
    double centre_x_mm = 0;
    double centre_y_mm = 0;
    double radius_mm = 0;
    // A polyline: closed, counter-clockwise, no two consecutive vertices equal.
    std::vector<OutlineVertex> vertices;
    double area_mm2 = 0; // of the region the head removes inside the picture
};

// The outline of the union of the head's discs (radius `head_radius_mm`)
// along `passes`, cut to the picture [0, picture_width_mm] x [0,
// picture_height_mm]: the right and left reach of that union at every height,
// arcs of the passes' end caps (and the picture's edge where it cuts them),
// joined into one counter-clockwise loop. A round pip whose union no edge
// cuts is the circle of the same area about the same centroid, where that
// circle lies inside the picture too. The passes of one element overlap (they
// lie less than a head apart), so each height meets the union in one span;
// nothing when there is no pass.
PocketOutline pocket_outline(std::vector<PocketPass> passes, double head_radius_mm, double picture_width_mm,
                             double picture_height_mm, bool round_pip);

// --- The document ----------------------------------------------------------------------------

// The plot target that collects a tile's DXF as draw_tile announces its
// elements and passes; the steps themselves it only counts. Once the text
// would grow beyond `max_bytes` it drops what it holds and takes nothing more.
class DxfDrawing final : public PlotTarget {
public:
    explicit DxfDrawing(const DxfPicture& picture, std::uint64_t max_bytes = max_dxf_bytes);

    void begin_element(int element, ElementKind kind) override;
    // One pass, from its first to its last step inside the picture (bitmap
    // pixels of the standing picture, unrounded): a LINE, once for a run of
    // equal passes, and a part of the element's pocket.
    void plot_pass(StepPoint first, StepPoint last, int element) override;
    void plot_step(StepPoint point, int element) override;
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override;

    // Called after every plots_per_keep_alive plots, to keep a window alive.
    void set_keep_alive(std::function<void()> keep_alive) { m_keep_alive = std::move(keep_alive); }

    bool too_large() const { return m_too_large; }

    // The whole document, once every element is in; empty when too large.
    // The collected text is handed over, not copied.
    std::string take_document();

private:
    std::string next_handle();
    // The text of a new entity on `layer`, up to its own group codes.
    std::string entity_start(std::string_view type, std::string_view layer);
    // Appends to the passes or the pockets, or gives up when the document
    // would exceed its limit.
    void append(std::string& part, std::string_view text);
    // The pocket of the element begun last, from its passes.
    void finish_element();
    void count_plots(std::uint64_t count);

    DxfPicture m_picture;
    std::uint64_t m_max_bytes = 0;
    std::uint64_t m_next_handle = 0;
    std::string m_head;    // the document up to the handle seed
    std::string m_middle;  // after the handle seed: the tables, the blocks, the picture and the outline
    std::string m_passes;  // the LINE of every pass
    std::string m_pockets; // the outline of every element
    std::string m_ending;  // the end of the entities and the objects
    int m_element = 0;     // 0 before the first element
    ElementKind m_kind = ElementKind::pip;
    std::vector<PocketPass> m_element_passes; // of the element begun last
    bool m_has_last_pass = false;
    StepPoint m_last_first{}; // the last pass of the element, to collapse repeats
    StepPoint m_last_last{};
    std::function<void()> m_keep_alive;
    std::uint64_t m_plots_since_keep_alive = 0;
    bool m_too_large = false;
    bool m_taken = false;
};

// What became of a tile's DXF.
enum class DxfOutcome { written, too_large, no_picture };

// The window's message and the reason told outside it for a DXF left out.
std::string_view dxf_left_out_message(DxfOutcome outcome);
std::string_view dxf_left_out_reason(DxfOutcome outcome);

// Draws the tile once more, off screen, with its steps clipped to the
// standing picture `standing`, into a DXF of `picture` and replaces
// `name` with it whole, unless the picture has no pixel or the DXF would
// exceed `max_bytes` (then nothing is written). While it draws the console
// is kept alive; a window closed meanwhile throws ExportCancelled before
// anything is written. Throws FileError named `name`.
DxfOutcome export_dxf(const std::string& name, const DxfPicture& picture, std::uint64_t max_bytes,
                      const TileInputs& inputs, const GeometryState& geometry, const BitmapSize& standing,
                      Console& console);

} // namespace domino
