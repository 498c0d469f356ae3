// The SVG text of the tool paths: the numbers, the picture's size and
// viewBox, one path per element and the outline group.
#include "export/svg_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace domino {

namespace {

// What closes a path: its d attribute and the element.
constexpr std::string_view path_close = "\"/>\n";

} // namespace

std::string svg_number(double value)
{
    if (!std::isfinite(value))
        return "0";
    // Fixed notation of any finite double fits: at most 309 digits before
    // the point, the sign, the point and six decimals.
    std::array<char, 330> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    if (written.ec != std::errc{})
        return "0";
    std::string_view digits(text.data(), static_cast<std::size_t>(written.ptr - text.data()));
    while (digits.ends_with('0'))
        digits.remove_suffix(1);
    if (digits.ends_with('.'))
        digits.remove_suffix(1);
    if (digits == "-0" || digits.empty())
        return "0";
    return std::string(digits);
}

std::string svg_name_for(const std::string& one_bit_name)
{
    constexpr std::string_view bitmap_suffix = ".bmp";
    std::string name = one_bit_name;
    if (std::string_view(name).ends_with(bitmap_suffix))
        name.resize(name.size() - bitmap_suffix.size());
    return name + ".svg";
}

SvgToolPaths::SvgToolPaths(const SvgPicture& picture, std::uint64_t max_bytes)
    : m_picture(picture)
    , m_max_bytes(max_bytes)
{
    const double d = picture.tool_diameter_mm;
    const std::string width = svg_number(static_cast<double>(picture.file_width_px) * d);
    const std::string height = svg_number(static_cast<double>(picture.file_height_px) * d);
    m_text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
             width + "mm\" height=\"" + height + "mm\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    m_stroke = "fill=\"none\" stroke=\"#000000\" stroke-width=\"" + svg_number(d) +
               "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";

    // The outline's corners go through the same turn as the passes: lying,
    // the standing x runs up the file from its bottom edge.
    double x = 0;
    double y = 0;
    double w = picture.tile_width_mm;
    double h = picture.tile_height_mm;
    if (picture.lying) {
        x = 0;
        y = static_cast<double>(picture.file_height_px) * d - picture.tile_width_mm;
        w = picture.tile_height_mm;
        h = picture.tile_width_mm;
    }
    m_ending = "<g id=\"outline\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.01\">\n<rect x=\"" + svg_number(x) +
               "\" y=\"" + svg_number(y) + "\" width=\"" + svg_number(w) + "\" height=\"" + svg_number(h) +
               "\"/>\n</g>\n</svg>\n";
    if (m_text.size() + m_ending.size() > m_max_bytes) {
        m_too_large = true;
        std::string().swap(m_text);
    }
}

void SvgToolPaths::append(std::string_view text, bool closes_path)
{
    if (m_too_large || m_taken)
        return;
    // What the document needs besides this: the ending and, unless this
    // closes it, the close of the path this text belongs to.
    const std::uint64_t needed = m_text.size() + text.size() + m_ending.size() + (closes_path ? 0 : path_close.size());
    if (needed > m_max_bytes) {
        m_too_large = true;
        std::string().swap(m_text);
        return;
    }
    m_text.append(text);
}

void SvgToolPaths::close_path()
{
    if (!m_path_open)
        return;
    append(path_close, true);
    m_path_open = false;
}

void SvgToolPaths::begin_element(int element, ElementKind kind)
{
    close_path();
    const std::string id = kind == ElementKind::separator ? std::string("separator") : "pip-" + std::to_string(element);
    append("<path id=\"" + id + "\" " + m_stroke + " d=\"");
    m_path_open = true;
    m_path_empty = true;
}

void SvgToolPaths::append_point(StepPoint point)
{
    // Standing, the file shows the standing picture as it is. Lying, it is
    // turned a quarter turn counter-clockwise: the pixel of the floored
    // standing point (x, y) is file column y, row x from the bottom, that is
    // row H - 1 - x from the top, so the square [x, x + 1) x [y, y + 1) of
    // standing pixel units lands on the file's square of column y and rows
    // H - x - 1 to H - x; the continuous point (x, y) therefore lies at
    // (y, H - x), H the file height in pixels.
    const double d = m_picture.tool_diameter_mm;
    double column_px = point.x;
    double row_px = point.y;
    if (m_picture.lying) {
        column_px = point.y;
        row_px = static_cast<double>(m_picture.file_height_px) - double{ point.x };
    }
    append(svg_number(column_px * d));
    append(" ");
    append(svg_number(row_px * d));
}

void SvgToolPaths::add_pass(StepPoint first, StepPoint last)
{
    // A pass that comes before any element belongs to none and has no path.
    if (!m_path_open)
        return;
    append(m_path_empty ? "M" : " M");
    append_point(first);
    append(" L");
    append_point(last);
    m_path_empty = false;
}

std::string SvgToolPaths::take_document()
{
    close_path();
    if (m_too_large || m_taken)
        return {};
    m_text.append(m_ending);
    std::string document;
    document.swap(m_text);
    m_taken = true; // nothing more is collected
    return document;
}

} // namespace domino
