// The DXF text of a tile in the frame every DXF shares (writers/dxf_document):
// the picture and the tile's outline, the design on its layers, the LINE of
// every pass, and each element's pocket outline computed from its passes,
// rendered from the record of the drawing.
#include "writers/dxf_file.h"

#include "geometry/tile_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace domino {

namespace {

using namespace dxf;

constexpr std::string_view pockets_layer = "POCKETS";
constexpr std::string_view passes_layer = "PASSES";
constexpr std::string_view picture_layer = "PICTURE";
constexpr std::string_view outline_layer = "OUTLINE";

// "0" must exist in every drawing; red pockets, blue passes, a grey picture
// and a green tile.
constexpr std::array<std::pair<std::string_view, int>, 5> layers = { {
    { "0", 7 },
    { pockets_layer, 1 },
    { passes_layer, 5 },
    { picture_layer, 8 },
    { outline_layer, 3 },
} };

// The design's two layers follow the fixed ones.
static_assert(layers.size() + 2 <= max_layers);

// --- The file's frame ----------------------------------------------------------------------

struct FramePoint {
    double x = 0;
    double y = 0;
};

// The turn from the standing picture to the file as an image viewer shows it,
// Y up from its lower-left corner, in mm. Standing, the file is the standing
// picture. Lying it is turned a quarter turn counter-clockwise: the pixel of
// the floored standing point (x, y) is file column y and row x from the
// bottom, so the continuous point (x, y) lies at (y, x) pixels. Both are
// rotations (and a shift), so an arc keeps its sense and its bulge.
struct DxfTurn {
    double d = 0;                  // mm a pixel
    double standing_width_px = 0;  // of the standing picture
    double standing_height_px = 0; //
    bool lying = false;

    FileTurn turn{};

    explicit DxfTurn(const FilePicture& picture)
        : d(picture.head_mm)
        , standing_width_px(static_cast<double>(picture.standing_width_px()))
        , standing_height_px(static_cast<double>(picture.standing_height_px()))
        , lying(picture.lying)
        , turn(picture.turn())
    {
    }

    double standing_width_mm() const { return standing_width_px * d; }
    double standing_height_mm() const { return standing_height_px * d; }

    // A step point: bitmap pixels of the standing picture, y down from its top.
    FramePoint step(StepPoint point) const
    {
        const FilePoint up = turn.up_point(double{ point.x }, double{ point.y });
        return FramePoint{ up.x * d, up.y * d };
    }

    // The height of a step point in the standing frame of the pockets: mm up
    // from the standing picture's lower edge.
    double standing_up_mm(float y_px) const { return (standing_height_px - double{ y_px }) * d; }

    // A point of the standing frame: x right, y up from the lower edge, mm;
    // lying, turned as the design is (lying_point).
    FramePoint standing(double x_mm, double y_mm) const
    {
        if (!lying)
            return FramePoint{ x_mm, y_mm };
        const DesignPoint turned = lying_point(DesignPoint{ x_mm, y_mm }, standing_height_mm());
        return FramePoint{ turned.x_mm, turned.y_mm };
    }
};

} // namespace

// --- Names and numbers -------------------------------------------------------------------------

std::string dxf_name_for(const std::string& one_bit_name)
{
    return name_beside(one_bit_name, ".dxf");
}

// --- The document ----------------------------------------------------------------------------

namespace {

// A piece of an outline shorter than this is none: an importer that joins
// the pieces into one closed wire takes a shorter one for a point (1 nm, ten
// times the tolerance of the strictest CAD kernels and far below any head).
constexpr double shortest_piece_mm = 1e-6;

// A closed LWPOLYLINE's own group codes: its vertices with their bulges.
// Vertices that the numbers do not tell apart, or that lie closer than the
// shortest piece, are one; fewer than two vertices, or two joined by
// straight lines, enclose nothing and give "".
std::string polyline_body(const std::vector<OutlineVertex>& vertices)
{
    struct Written {
        std::string x;
        std::string y;
        double bulge;
        double x_mm;
        double y_mm;
    };
    const auto one = [](const Written& a, const Written& b) {
        return (a.x == b.x && a.y == b.y) || std::hypot(a.x_mm - b.x_mm, a.y_mm - b.y_mm) < shortest_piece_mm;
    };
    std::vector<Written> kept;
    for (const OutlineVertex& v : vertices) {
        Written w{ dxf_number(v.x_mm), dxf_number(v.y_mm), v.bulge, v.x_mm, v.y_mm };
        if (!kept.empty() && one(kept.back(), w)) {
            kept.back().bulge = w.bulge;
            continue;
        }
        kept.push_back(std::move(w));
    }
    if (kept.size() > 1 && one(kept.front(), kept.back()))
        kept.pop_back();
    const bool any_arc = std::any_of(kept.begin(), kept.end(), [](const Written& w) { return w.bulge != 0; });
    if (kept.size() < 2 || (kept.size() == 2 && !any_arc))
        return "";
    std::string out;
    text_tag(out, 100, "AcDbPolyline");
    integer_tag(out, 90, static_cast<std::int64_t>(kept.size()));
    integer_tag(out, 70, 1); // closed
    for (const Written& w : kept) {
        text_tag(out, 10, w.x);
        text_tag(out, 20, w.y);
        const std::string bulge = dxf_number(w.bulge);
        if (bulge != "0")
            text_tag(out, 42, bulge);
    }
    return out;
}

} // namespace

DxfDrawing::DxfDrawing(const FilePicture& picture, std::uint64_t max_bytes, const DxfDesign& design)
    : m_picture(picture)
    , m_max_bytes(max_bytes)
    , m_next_handle(handle::first_entity)
{
    const DxfTurn to_file(picture);
    const double d = picture.head_mm;
    const double width = static_cast<double>(picture.file_width_px) * d;
    const double height = static_cast<double>(picture.file_height_px) * d;
    const std::array<FramePoint, 4> picture_corners = { { { 0, 0 }, { width, 0 }, { width, height }, { 0, height } } };
    // The tile's corners, standing with y up: its top edge lies on the
    // picture's top edge.
    const double top = to_file.standing_height_mm();
    const double tile_width = picture.tile_width_mm;
    const double tile_height = picture.tile_height_mm;
    const std::array<FramePoint, 4> tile_corners = { {
        to_file.standing(0, top - tile_height),
        to_file.standing(tile_width, top - tile_height),
        to_file.standing(tile_width, top),
        to_file.standing(0, top),
    } };
    Extent extent;
    for (const FramePoint& p : picture_corners)
        extent.add(p.x, p.y);
    for (const FramePoint& p : tile_corners)
        extent.add(p.x, p.y);

    m_head = header_start(extent, width, height);
    std::string& out = m_middle;
    const std::array<DxfDesignLayer, 2> design_layers = dxf_design_layers(design.depths);
    std::vector<Layer> all_layers;
    all_layers.reserve(layers.size() + design_layers.size());
    for (const auto& [name, colour] : layers)
        all_layers.push_back(Layer{ std::string(name), colour });
    for (const DxfDesignLayer& layer : design_layers)
        all_layers.push_back(Layer{ layer.name, layer.colour });
    tables_and_blocks(out, extent, d, all_layers);
    text_tag(out, 0, "SECTION");
    text_tag(out, 2, "ENTITIES");
    for (const auto& [layer, corners] :
         { std::pair{ picture_layer, picture_corners }, std::pair{ outline_layer, tile_corners } }) {
        out += entity_start("LWPOLYLINE", layer);
        std::vector<DesignPoint> points;
        points.reserve(corners.size());
        for (const FramePoint& p : corners)
            points.push_back(DesignPoint{ p.x, p.y });
        polygon_tags(out, points);
    }
    // The design, before the passes and the pockets.
    design_entities(out, design, design_layers);
    m_ending = document_ending();
    // A limit that not even the fixed sections fit leaves the DXF out at once.
    append(m_passes, "");
}

// Each element of the design as a circle or a closed polyline on its layer.
void DxfDrawing::design_entities(std::string& out, const DxfDesign& design,
                                 const std::array<DxfDesignLayer, 2>& design_layers)
{
    for (const DxfDesignShape& shape : dxf_design_shapes(design, m_picture)) {
        out += entity_start(shape.circle ? "CIRCLE" : "LWPOLYLINE", design_layers.at(shape.layer).name);
        if (shape.circle)
            circle_tags(out, shape.centre, shape.radius_mm);
        else
            polygon_tags(out, shape.corners);
        element_tags(out, shape.element);
    }
}

std::string DxfDrawing::entity_start(std::string_view type, std::string_view layer)
{
    return dxf::entity_start(type, layer, m_next_handle++);
}

void DxfDrawing::append(std::string& part, std::string_view text)
{
    if (m_too_large || m_taken)
        return;
    // The handle seed is the next handle, and only grows.
    const std::uint64_t needed = m_head.size() + hex_handle(m_next_handle).size() + 1 + m_middle.size() +
                                 m_passes.size() + m_pockets.size() + m_ending.size() + text.size();
    if (needed > m_max_bytes) {
        m_too_large = true;
        std::string().swap(m_head);
        std::string().swap(m_middle);
        std::string().swap(m_passes);
        std::string().swap(m_pockets);
        std::vector<PocketPass>().swap(m_element_passes);
        return;
    }
    part.append(text);
}

void DxfDrawing::begin_element(int element, ElementKind kind)
{
    finish_element();
    m_element = element;
    m_kind = kind;
    m_has_last_pass = false;
}

void DxfDrawing::plot_pass(StepPoint first, StepPoint last, int element)
{
    // A pass that comes before any element belongs to none.
    if (m_too_large || m_taken || m_element == 0)
        return;
    // The first pass of a pip is drawn twice, above and below its centre
    // line on the same line: a repeat is one pass.
    if (m_has_last_pass && first.x == m_last_first.x && first.y == m_last_first.y && last.x == m_last_last.x &&
        last.y == m_last_last.y)
        return;
    m_has_last_pass = true;
    m_last_first = first;
    m_last_last = last;

    const DxfTurn to_file(m_picture);
    const FramePoint from = to_file.step(first);
    const FramePoint to = to_file.step(last);
    std::string text = entity_start("LINE", passes_layer);
    text_tag(text, 100, "AcDbLine");
    point_tags(text, 10, from.x, from.y);
    point_tags(text, 11, to.x, to.y);
    element_tags(text, element);
    append(m_passes, text);
    if (m_too_large)
        return;
    // Every pass of a tile is horizontal in the standing picture.
    const double d = m_picture.head_mm;
    m_element_passes.push_back(PocketPass{ std::fmin(double{ first.x }, double{ last.x }) * d,
                                           std::fmax(double{ first.x }, double{ last.x }) * d,
                                           to_file.standing_up_mm(first.y) });
}

void DxfDrawing::plot_step(StepPoint /*point*/, int /*element*/)
{
}

void DxfDrawing::plot_run(std::int64_t /*row*/, std::int64_t /*first_column*/, std::int64_t /*last_column*/,
                          int /*element*/)
{
}

void DxfDrawing::finish_element()
{
    if (m_element == 0 || m_too_large || m_taken) {
        m_element_passes.clear();
        return;
    }
    const DxfTurn to_file(m_picture);
    const bool round_pip = m_picture.round_pips && m_kind == ElementKind::pip;
    const PocketOutline outline = pocket_outline(std::move(m_element_passes), m_picture.head_mm / 2,
                                                 to_file.standing_width_mm(), to_file.standing_height_mm(), round_pip);
    m_element_passes.clear();
    std::string body;
    if (outline.shape == PocketOutline::Shape::circle) {
        const FramePoint centre = to_file.standing(outline.centre_x_mm, outline.centre_y_mm);
        circle_tags(body, DesignPoint{ centre.x, centre.y }, outline.radius_mm);
    } else if (outline.shape == PocketOutline::Shape::polyline) {
        std::vector<OutlineVertex> vertices = outline.vertices;
        for (OutlineVertex& v : vertices) {
            const FramePoint p = to_file.standing(v.x_mm, v.y_mm);
            v.x_mm = p.x;
            v.y_mm = p.y;
        }
        body = polyline_body(vertices);
    }
    if (body.empty())
        return;
    std::string text =
        entity_start(outline.shape == PocketOutline::Shape::circle ? "CIRCLE" : "LWPOLYLINE", pockets_layer);
    text += body;
    element_tags(text, m_element);
    append(m_pockets, text);
}

std::string DxfDrawing::take_document()
{
    finish_element();
    m_element = 0;
    if (m_too_large || m_taken)
        return {};
    std::string document;
    document.reserve(m_head.size() + 20 + m_middle.size() + m_passes.size() + m_pockets.size() + m_ending.size());
    document += m_head;
    document += hex_handle(m_next_handle);
    document += '\n';
    document += m_middle;
    document += m_passes;
    document += m_pockets;
    document += m_ending;
    std::string().swap(m_head);
    std::string().swap(m_middle);
    std::string().swap(m_passes);
    std::string().swap(m_pockets);
    m_taken = true; // nothing more is collected
    return document;
}

// --- The export ----------------------------------------------------------------------------------

Rendered DxfWriter::render(const WriterInput& input, const Options& options)
{
    if (input.picture.empty())
        return Skipped{ dxf_no_picture_reason, dxf_no_picture_message };
    DxfDrawing drawing(input.picture, options.max_bytes, DxfDesign{ input.design, options.depths });
    replay_passes(input.record, drawing, input.paced);
    std::string document = drawing.take_document();
    if (drawing.too_large())
        return Skipped{ dxf_too_large_reason, dxf_too_large_message };
    return RenderedFile{ std::move(document), 0 };
}

} // namespace domino
