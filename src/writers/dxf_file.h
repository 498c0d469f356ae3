// The DXF of an export, for CAD and CAM programs that draw their own pockets:
// an R2000 drawing in millimetres over the picture of the one-bit file, laid
// out as an image viewer shows that file (the lying layout turned as the file
// is) with Y up and the origin at the picture's lower-left corner. Its layers:
// POCKETS, the outline of what the head removes for each element (the union
// of the head's discs along its passes, cut by the picture's edge); PASSES,
// the centre lines of the passes; PICTURE, the one-bit file's extent; OUTLINE,
// the tile. It is rendered from the record of the drawing after the other
// files are written, and the text is written whole or not at all.
#pragma once

#include "geometry/plot_target.h"
#include "geometry/swept_pockets.h"
#include "writers/dxf_design_layers.h"
#include "writers/dxf_document.h"
#include "writers/file_picture.h"
#include "writers/file_writer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace domino {

// A DXF larger than this is not written (the export goes on without it).
constexpr std::uint64_t max_dxf_bytes = std::uint64_t{ 256 } << 20;

// Shown at row 3, column 1 in red when the DXF of a tile is left out, and the
// reasons given outside the window.
constexpr std::string_view dxf_too_large_message = "DXF NEM MENTHETO: tul nagy";
constexpr std::string_view dxf_too_large_reason = "not written, the DXF would exceed 256 MiB";
constexpr std::string_view dxf_no_picture_message = "DXF NEM MENTHETO: ures kep";
constexpr std::string_view dxf_no_picture_reason = no_pixel_reason;

// The DXF beside a one-bit file: "dom1_34.bmp" gives "dom1_34.dxf".
std::string dxf_name_for(const std::string& one_bit_name);

// --- The document ----------------------------------------------------------------------------

// The plot target that collects a tile's DXF from the elements and passes
// of the drawing; it ignores the steps themselves. Once the text
// would grow beyond `max_bytes` it drops what it holds and takes nothing more.
class DxfDrawing final : public PlotTarget {
public:
    // The design's layers are named after `design`'s depths and hold its
    // elements, before the passes.
    explicit DxfDrawing(const FilePicture& picture, std::uint64_t max_bytes = max_dxf_bytes,
                        const DxfDesign& design = {});

    void begin_element(int element, ElementKind kind) override;
    // One pass, from its first to its last step inside the picture (bitmap
    // pixels of the standing picture, unrounded): a LINE, once for a run of
    // equal passes, and a part of the element's pocket.
    void plot_pass(StepPoint first, StepPoint last, int element) override;
    void plot_step(StepPoint point, int element) override;
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override;

    bool too_large() const { return m_too_large; }

    // The whole document, once every element is in; empty when too large.
    // The collected text is handed over, not copied.
    std::string take_document();

private:
    // The text of a new entity on `layer`, up to its own group codes.
    std::string entity_start(std::string_view type, std::string_view layer);
    void design_entities(std::string& out, const DxfDesign& design, const std::array<DxfDesignLayer, 2>& design_layers);
    // Appends to the passes or the pockets, or gives up when the document
    // would exceed its limit.
    void append(std::string& part, std::string_view text);
    // The pocket of the element begun last, from its passes.
    void finish_element();

    FilePicture m_picture;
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
    bool m_too_large = false;
    bool m_taken = false;
};

// The DXF among the writers of an export (writers/file_writer.h), named from
// the picture; a picture of no pixel and a document beyond its limit are
// left out, each with its line.
struct DxfWriter {
    struct Options {
        std::uint64_t max_bytes = max_dxf_bytes;
        DesignDepths depths{}; // what the design's layers are named after
    };
    static const std::string& name(const FilePicture& picture) { return picture.names.dxf; }
    static Rendered render(const WriterInput& input, const Options& options);
};

} // namespace domino
