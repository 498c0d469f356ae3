// The SVG text of the tool paths: the numbers, the picture's size and
// viewBox, one path per element that has a pass in the picture, and the
// outline group with the tile's edges as far as they lie in the picture.
#include "writers/svg_file.h"

#include "geometry/file_turn.h"
#include "writers/decimal_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace domino {

namespace {

// What closes a path: its d attribute and the element.
constexpr std::string_view path_close = "\"/>\n";

// The most decimals a number keeps.
constexpr int svg_decimals = 6;

// Fixed notation of a finite double rounded to six decimals.
std::string fixed_six(double value)
{
    return fixed_decimals(value, svg_decimals).value_or("0");
}

// The fewest digits that read back as `single`, written without an exponent.
std::string shortest_fixed(float single)
{
    // "-d.ddde+XX": at most nine digits, the sign, the point and the exponent.
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), single, std::chars_format::scientific);
    if (written.ec != std::errc{})
        return "0";
    std::string_view scientific(text.data(), static_cast<std::size_t>(written.ptr - text.data()));
    const bool negative = scientific.starts_with('-');
    if (negative)
        scientific.remove_prefix(1);
    const std::size_t e = scientific.find('e');
    if (e == std::string_view::npos || e == 0)
        return "0";
    std::string digits(1, scientific[0]);
    if (e > 2)
        digits.append(scientific.substr(2, e - 2));
    std::string_view exponent_text = scientific.substr(e + 1);
    if (exponent_text.starts_with('+'))
        exponent_text.remove_prefix(1);
    int exponent = 0;
    const auto parsed = std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (parsed.ec != std::errc{})
        return "0";
    // The digits before the point; a single's exponent lies within +-45.
    const int whole_digits = exponent + 1;
    const auto digit_count = static_cast<int>(digits.size());
    std::string fixed = negative ? "-" : "";
    if (whole_digits <= 0) {
        fixed += "0." + std::string(static_cast<std::size_t>(-whole_digits), '0') + digits;
    } else if (whole_digits >= digit_count) {
        fixed += digits + std::string(static_cast<std::size_t>(whole_digits - digit_count), '0');
    } else {
        const auto point = static_cast<std::size_t>(whole_digits);
        fixed += digits.substr(0, point) + "." + digits.substr(point);
    }
    return fixed;
}

// A point of the file's picture as the SVG writes it.
struct TextPoint {
    std::string x;
    std::string y;
    bool operator==(const TextPoint&) const = default;
};

struct TextEdge {
    TextPoint from;
    TextPoint to;
};

// The part of the edge from `from` to `to` (parallel to an axis) that lies
// in the picture [0, width] x [0, height], in the edge's direction; nothing
// when no part of positive length does.
std::optional<TextEdge> clipped_edge(double from_x, double from_y, double to_x, double to_y, double width,
                                     double height)
{
    const auto clip = [](double a, double b, double limit) -> std::optional<std::pair<double, double>> {
        const double low = std::fmax(std::fmin(a, b), 0.0);
        const double high = std::fmin(std::fmax(a, b), limit);
        if (!(low < high))
            return std::nullopt;
        return a <= b ? std::pair{ low, high } : std::pair{ high, low };
    };
    // The edge's own coordinate must lie in the picture, its run is cut to it.
    const bool horizontal = from_y == to_y;
    const double across = horizontal ? from_y : from_x;
    if (!(across >= 0 && across <= (horizontal ? height : width)))
        return std::nullopt;
    const auto run = horizontal ? clip(from_x, to_x, width) : clip(from_y, to_y, height);
    if (!run)
        return std::nullopt;
    const std::string at = svg_number(across);
    const std::string from = svg_number(run->first);
    const std::string to = svg_number(run->second);
    if (horizontal)
        return TextEdge{ { from, at }, { to, at } };
    return TextEdge{ { at, from }, { at, to } };
}

// The d of the outline: its edges in the order a rectangle goes round, each
// cut to the picture, those that meet joined into one line, closed where all
// four meet; empty when no edge reaches the picture. Only the part inside
// is drawn, so an importer gets no line beyond the picture the SVG covers.
std::string outline_path(double x, double y, double w, double h, double width, double height)
{
    std::vector<TextEdge> edges;
    for (const auto& edge : { std::array{ x, y, x + w, y }, std::array{ x + w, y, x + w, y + h },
                              std::array{ x + w, y + h, x, y + h }, std::array{ x, y + h, x, y } }) {
        if (auto part = clipped_edge(edge[0], edge[1], edge[2], edge[3], width, height))
            edges.push_back(std::move(*part));
    }
    if (edges.empty())
        return "";
    // Start after a gap, so that every line is drawn in one piece.
    std::size_t start = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const TextEdge& before = edges[(i + edges.size() - 1) % edges.size()];
        if (!(edges[i].from == before.to)) {
            start = i;
            break;
        }
    }
    std::string d;
    std::optional<TextPoint> pen;
    for (std::size_t n = 0; n < edges.size(); ++n) {
        const TextEdge& edge = edges[(start + n) % edges.size()];
        if (!pen || !(*pen == edge.from))
            d += (d.empty() ? "M" : " M") + edge.from.x + " " + edge.from.y;
        if (n + 1 == edges.size() && edges.size() == 4 && edge.to == edges[start].from) {
            d += " Z";
            break;
        }
        d += " L" + edge.to.x + " " + edge.to.y;
        pen = edge.to;
    }
    return d;
}

} // namespace

std::string svg_number(double value)
{
    if (!std::isfinite(value))
        return "0";
    // Beyond the single range (no picture reaches it) the double is written.
    if (!(std::fabs(value) <= double{ std::numeric_limits<float>::max() }))
        return fixed_six(value);
    const auto single = static_cast<float>(value);
    const std::string shortest = shortest_fixed(single);
    const std::size_t point = shortest.find('.');
    if (point != std::string::npos && shortest.size() - point - 1 > static_cast<std::size_t>(svg_decimals))
        return fixed_six(double{ single });
    return without_trailing_zeros(shortest);
}

std::string svg_name_for(const std::string& one_bit_name)
{
    return name_beside(one_bit_name, ".svg");
}

SvgToolPaths::SvgToolPaths(const FilePicture& picture, std::uint64_t max_bytes)
    : m_picture(picture)
    , m_max_bytes(max_bytes)
{
    const double d = picture.head_mm;
    const double width_mm = static_cast<double>(picture.file_width_px) * d;
    const double height_mm = static_cast<double>(picture.file_height_px) * d;
    const std::string width = svg_number(width_mm);
    const std::string height = svg_number(height_mm);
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
        y = height_mm - picture.tile_width_mm;
        w = picture.tile_height_mm;
        h = picture.tile_width_mm;
    }
    const std::string outline = outline_path(x, y, w, h, width_mm, height_mm);
    if (!outline.empty())
        m_ending = "<g id=\"outline\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.01\">\n<path d=\"" + outline +
                   "\"/>\n</g>\n";
    m_ending += "</svg>\n";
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
    m_path_start = "<path id=\"" + id + "\" " + m_stroke + " d=\"";
    m_last_subpath.clear();
    m_in_element = true;
}

void SvgToolPaths::append_point(std::string& text, StepPoint point) const
{
    // Turned as the files turn it, then from pixels to millimetres.
    const double d = m_picture.head_mm;
    const FilePoint turned = m_picture.turn().point(double{ point.x }, double{ point.y });
    text += svg_number(turned.x * d);
    text += ' ';
    text += svg_number(turned.y * d);
}

void SvgToolPaths::add_pass(StepPoint first, StepPoint last)
{
    // A pass that comes before any element belongs to none and has no path.
    if (!m_in_element || m_too_large || m_taken)
        return;
    m_subpath.assign("M");
    append_point(m_subpath, first);
    m_subpath += " L";
    append_point(m_subpath, last);
    if (m_subpath == m_last_subpath)
        return;
    if (m_path_open) {
        append(" ");
    } else {
        append(m_path_start);
        m_path_open = true;
    }
    append(m_subpath);
    m_last_subpath.swap(m_subpath);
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

namespace {

// The elements and passes of the record, handed to the document.
class SvgReplay final : public PlotTarget {
public:
    explicit SvgReplay(SvgToolPaths& paths)
        : m_paths(paths)
    {
    }
    void begin_element(int element, ElementKind kind) override { m_paths.begin_element(element, kind); }
    void plot_pass(StepPoint first, StepPoint last, int /*element*/) override { m_paths.add_pass(first, last); }
    void plot_step(StepPoint /*point*/, int /*element*/) override {}
    void plot_run(std::int64_t /*row*/, std::int64_t /*first*/, std::int64_t /*last*/, int /*element*/) override {}

private:
    SvgToolPaths& m_paths;
};

} // namespace

Rendered SvgWriter::render(const WriterInput& input, const Options& options)
{
    if (input.picture.empty())
        return Skipped{ svg_empty_reason, {} };
    SvgToolPaths paths(input.picture, options.max_bytes);
    SvgReplay replay(paths);
    replay_passes(input.record, replay, input.paced);
    std::string document = paths.take_document();
    if (paths.too_large())
        return Skipped{ svg_skipped_reason, svg_skipped_message };
    return RenderedFile{ std::move(document), 0 };
}

} // namespace domino
