// The tool paths of an export as an SVG file in millimetres, to lie over the
// one-bit file at true size: its picture is the one-bit file's, laid out as
// an image viewer shows that file (the lying layout turned as the file is),
// with one path per element whose subpaths are the element's passes from
// their first to their last step inside the picture, stroked with the head,
// and the tile's outline as far as it lies in the picture. It is rendered
// from the record of the drawing and written whole after the two bitmap
// files.
#pragma once

#include "geometry/plot_target.h"
#include "writers/file_picture.h"
#include "writers/file_writer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace domino {

// An SVG larger than this is not written (the export goes on without it).
constexpr std::uint64_t max_svg_bytes = std::uint64_t{ 256 } << 20;

// Shown at row 3, column 1 in red when the SVG of a tile is left out.
constexpr std::string_view svg_skipped_message = "SVG NEM MENTHETO: tul nagy";
// The reason given outside the window.
constexpr std::string_view svg_skipped_reason = "not written, the SVG would exceed 256 MiB";
// The reason given outside the window for a picture of no pixel, which has
// nothing for the paths to lie over (a tile narrower than the head).
constexpr std::string_view svg_empty_reason = no_pixel_reason;

// A number as the SVG holds it: the value as a single, in the fewest digits
// that read back as that single, rounded to six decimals where it has more;
// fixed notation without trailing zeros or a trailing point, never an
// exponent, the same in every locale; zero (also -0 and what rounds to it)
// is "0". The step points are singles in pixels: digits beyond a single's
// would only carry the rounding of the multiplication by the head, and six
// decimals of a millimetre place every point well inside its pixel (the
// smallest head is 0.01 mm).
std::string svg_number(double value);

// The SVG beside a one-bit file: "dom1_34.bmp" gives "dom1_34.svg".
std::string svg_name_for(const std::string& one_bit_name);

// The document of one tile, built as the elements and passes come in. Once
// it would grow beyond `max_bytes` it drops what it holds and takes nothing
// more.
class SvgToolPaths {
public:
    explicit SvgToolPaths(const FilePicture& picture, std::uint64_t max_bytes = max_svg_bytes);

    // A new path for the element; the one before it is complete. The path
    // is written with its first pass: an element without a pass inside the
    // picture has none.
    void begin_element(int element, ElementKind kind);
    // One pass of the current element, from its first to its last step point
    // inside the picture (bitmap pixels of the standing picture, unrounded).
    // A pass that the file would show as the one before it (the two passes
    // of a pip on its centre line) is written once.
    void add_pass(StepPoint first, StepPoint last);

    bool too_large() const { return m_too_large; }

    // The whole document, once every element is in; empty when too large.
    // The collected text is handed over, not copied.
    std::string take_document();

private:
    // The point in millimetres of the file's picture, appended to `text`.
    void append_point(std::string& text, StepPoint point) const;
    // Text of the open path (or the one it opens), or its close.
    void append(std::string_view text, bool closes_path = false);
    void close_path();

    FilePicture m_picture;
    std::uint64_t m_max_bytes = 0;
    std::string m_text;         // the document so far
    std::string m_ending;       // what follows the last path: the outline and the close
    std::string m_stroke;       // the attributes of every path
    std::string m_path_start;   // the current element's path up to its d, written with its first pass
    std::string m_subpath;      // the pass being added, "Mx y Lx y"
    std::string m_last_subpath; // the current element's last pass written; empty before its first
    bool m_in_element = false;  // an element has begun
    bool m_path_open = false;   // its path is written and not yet closed
    bool m_too_large = false;
    bool m_taken = false; // the document was handed over
};

// The SVG among the writers of an export (writers/file_writer.h), named from
// the picture; a picture of no pixel, which has nothing for the paths to lie
// over, and a document beyond its limit are left out.
struct SvgWriter {
    struct Options {
        std::uint64_t max_bytes = max_svg_bytes;
    };
    static const std::string& name(const FilePicture& picture) { return picture.names.svg; }
    static Rendered render(const WriterInput& input, const Options& options);
};

} // namespace domino
