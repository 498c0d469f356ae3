// Build-time tool: the desktop icon, a domino tile seen from above, drawn with
// the program's own tile geometry and screen: a rounded light tile with a dark
// outline, and the factory tile's 3 and 4 pips and its separator as the
// preview draws them (the passes of each pip and of the separator band, laid
// out by draw_tile). Each raster size is drawn on a screen of its own at its
// own scale, so that every line stays crisp and at least two pixels wide at
// 32 px, and written as a PAM picture with an alpha channel (transparent
// around the tile); the scalable icon is an SVG of the same layout whose pips
// and separator are the tool paths of the head, stroked at its diameter.
// Usage: icon_gen OUTPUT_DIR   (writes icon-32.pam, icon-64.pam, icon-128.pam
//                               and domino.svg there)
#include "console/screen.h"
#include "geometry/tile.h"
#include "params/drawn_values.h"
#include "params/parameter_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

using domino::Screen;

// The colours of the icon's own palette, as indices on its screen.
constexpr int clear_index = 0;   // transparent
constexpr int outline_index = 1; // the tile's edge
constexpr int tile_index = 2;    // the tile's face
constexpr int pip_index = 3;     // pips and separator

struct Rgba {
    unsigned char red, green, blue, alpha;
};
constexpr std::array<Rgba, 4> icon_colours = { Rgba{ 0, 0, 0, 0 }, Rgba{ 0x22, 0x22, 0x22, 255 },
                                               Rgba{ 0xf4, 0xf0, 0xe6, 255 }, Rgba{ 0x22, 0x22, 0x22, 255 } };
constexpr const char* outline_rgb = "#222222";
constexpr const char* tile_rgb = "#f4f0e6";

// The tile: the factory pips, with pips larger than the factory's so that
// they read at 32 px.
constexpr float icon_pip_size = 20; // per cent of the width
constexpr int sizes_px[] = { 32, 64, 128 };
constexpr int svg_size = 128; // the scalable icon is laid out as the largest

// Where on the screen an icon of `side` pixels is drawn: its square's top left
// corner lies so that the tile's centre falls on the tile drawing's fill start
// (the middle of the preview box), inside the tile.
struct IconFrame {
    int side = 0;
    int left = 0; // screen pixel of the square's first column
    int top = 0;
    double line_px = 0;   // the outline's width, and about the separator's
    double radius_px = 0; // of the outline's outer corners
    domino::PreviewScale scale{};
    domino::WorkingValues working{};
    float width_hundredth_mm = 0;
};

IconFrame frame_for(int side)
{
    IconFrame frame;
    frame.side = side;
    // Whole pixels of the fixed preview box, converted where the compiler checks them.
    constexpr int centre_x = static_cast<int>(domino::preview_box_left + domino::preview_box_width / 2);
    constexpr int centre_y = static_cast<int>(domino::preview_box_top + domino::preview_box_height / 2);
    frame.left = centre_x - side / 2;
    frame.top = centre_y - side / 2;
    frame.line_px = std::max(2, (side + 10) / 20);
    frame.radius_px = side / 8.0;

    domino::WorkingValues working;
    domino::set_factory_working_values(working);
    working.pip_size = icon_pip_size;
    working.orientation = static_cast<float>(domino::Orientation::standing);
    const domino::DrawnValues drawn = domino::drawn_values(working);
    frame.working = drawn.working;
    frame.width_hundredth_mm = drawn.width_hundredth_mm;

    // One pixel of margin above and below. The tile lies a quarter pixel off
    // the pixel centres, so that no pass of the separator rounds half way.
    const double height_px = side - 3;
    const float scale = static_cast<float>(height_px / double{ frame.working.height_mm });
    // The head is one screen pixel: the pip passes lie half a pixel apart and
    // fill the pip, and the separator's passes (0.9 of a head apart) fill its
    // band of about the outline's width.
    frame.working.tool_diameter_mm = 1 / scale;
    frame.working.separator_px = static_cast<float>(std::lround((frame.line_px - 1) / 0.9) + 1);
    const double tile_left = frame.left + (side - 1) / 2.0 - double{ frame.working.width_mm } * scale / 2;
    const double tile_top = frame.top + 1.25;
    frame.scale.preview_scale = scale;
    frame.scale.preview_offset_x = static_cast<float>(tile_left - domino::preview_box_left);
    frame.scale.preview_offset_y = static_cast<float>(tile_top - domino::preview_box_top);
    frame.scale.preview_tool_px = 1;
    return frame;
}

// The tile's rectangle on the screen, on the pixels its edges round to (so
// that the outline is the same on every side): left, top, right, bottom.
std::array<double, 4> tile_box(const IconFrame& frame)
{
    const domino::ScreenPoint top_left = domino::to_preview(frame.scale, 0, 0);
    const domino::ScreenPoint bottom_right =
        domino::to_preview(frame.scale, frame.working.width_mm, frame.working.height_mm);
    return { std::round(top_left.x), std::round(top_left.y), std::round(bottom_right.x), std::round(bottom_right.y) };
}

// A closed rounded rectangle in `colour`, filled with it from its centre.
void fill_rounded_box(Screen& screen, std::array<double, 4> box, double radius, int colour)
{
    const auto [left, top, right, bottom] = box;
    constexpr double quarter = std::numbers::pi / 2;
    screen.draw_line(left + radius, top, right - radius, top, colour);
    screen.draw_line(right, top + radius, right, bottom - radius, colour);
    screen.draw_line(right - radius, bottom, left + radius, bottom, colour);
    screen.draw_line(left, bottom - radius, left, top + radius, colour);
    screen.draw_arc(right - radius, top + radius, radius, 0, quarter, colour);
    screen.draw_arc(left + radius, top + radius, radius, quarter, 2 * quarter, colour);
    screen.draw_arc(left + radius, bottom - radius, radius, 2 * quarter, 3 * quarter, colour);
    screen.draw_arc(right - radius, bottom - radius, radius, 3 * quarter, 4 * quarter, colour);
    screen.flood_fill((left + right) / 2, (top + bottom) / 2, colour, colour);
}

// The icon of one size on its own screen, in the icon's palette.
Screen draw_icon(const IconFrame& frame, const std::array<std::string, 9>& patterns)
{
    // The pips and the separator, as the preview draws them.
    Screen preview;
    domino::GeometryState geometry;
    geometry.scale = frame.scale;
    domino::build_circle_table(geometry.circle_table);
    const domino::TileInputs inputs{ frame.working, patterns, frame.width_hundredth_mm };
    domino::draw_tile(preview, inputs, geometry);

    Screen icon;
    const std::array<double, 4> outer = tile_box(frame);
    fill_rounded_box(icon, outer, frame.radius_px, outline_index);
    const double inset = frame.line_px;
    fill_rounded_box(icon, { outer[0] + inset, outer[1] + inset, outer[2] - inset, outer[3] - inset },
                     frame.radius_px - inset, tile_index);
    for (int y = frame.top; y < frame.top + frame.side; ++y)
        for (int x = frame.left; x < frame.left + frame.side; ++x)
            if (preview.pixel(x, y) == domino::path_colour && icon.pixel(x, y) == tile_index)
                icon.set_pixel(x, y, pip_index);
    return icon;
}

bool write_file(const std::string& name, const std::string& bytes)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        std::perror(name.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(name.c_str());
        return false;
    }
    return true;
}

bool write_pam(const std::string& name, const Screen& icon, const IconFrame& frame)
{
    const std::string side = std::to_string(frame.side);
    std::string picture =
        "P7\nWIDTH " + side + "\nHEIGHT " + side + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = frame.top; y < frame.top + frame.side; ++y) {
        for (int x = frame.left; x < frame.left + frame.side; ++x) {
            const int index = icon.pixel(x, y);
            const Rgba colour = index >= 0 && index < static_cast<int>(icon_colours.size())
                                    ? icon_colours[static_cast<std::size_t>(index)]
                                    : icon_colours[clear_index];
            for (const unsigned char channel : { colour.red, colour.green, colour.blue, colour.alpha })
                picture += static_cast<char>(channel);
        }
    }
    return write_file(name, picture);
}

// The passes of the pips and the separator as draw_tile steps them: the first
// and last step of each, in pixels of the picture (one pixel a head).
class PassRecorder final : public domino::PlotTarget {
public:
    void plot_pass(domino::StepPoint first, domino::StepPoint last, int /*element*/) override
    {
        passes.push_back({ first, last });
    }
    void plot_step(domino::StepPoint /*point*/, int /*element*/) override {}
    void plot_run(std::int64_t /*row*/, std::int64_t /*first*/, std::int64_t /*last*/, int /*element*/) override {}

    std::vector<std::array<domino::StepPoint, 2>> passes;
};

// A number of the SVG: three decimals, without trailing zeros.
std::string number(double value)
{
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 3);
    std::string digits(text.data(), written.ec == std::errc{} ? written.ptr : text.data());
    while (digits.ends_with('0'))
        digits.pop_back();
    if (digits.ends_with('.'))
        digits.pop_back();
    return digits == "-0" ? "0" : digits;
}

bool write_svg(const std::string& name, const IconFrame& frame, const std::array<std::string, 9>& patterns)
{
    Screen scratch;
    domino::GeometryState geometry;
    geometry.scale = frame.scale;
    const domino::BitmapSize picture = domino::compute_bitmap_size(frame.working).value_or(domino::BitmapSize{});
    domino::build_circle_table(geometry.circle_table);
    const domino::TileInputs inputs{ frame.working, patterns, frame.width_hundredth_mm };
    PassRecorder recorder;
    domino::draw_tile(scratch, inputs, geometry, picture, recorder);

    // In the SVG's units (pixels of the largest icon), the square from 0.
    const auto [left, top, right, bottom] = tile_box(frame);
    const double half_line = frame.line_px / 2;
    // The tile's outer edge: its first pixel's centre lies half a unit in.
    const double x0 = left - frame.left;
    const double y0 = top - frame.top;
    const double head = double{ frame.working.tool_diameter_mm } * frame.scale.preview_scale;
    std::string d;
    for (const auto& [first, last] : recorder.passes) {
        d += (d.empty() ? "M" : " M") + number(x0 + 0.5 + double{ first.x } * head) + " " +
             number(y0 + 0.5 + double{ first.y } * head) + " L" + number(x0 + 0.5 + double{ last.x } * head) + " " +
             number(y0 + 0.5 + double{ last.y } * head);
    }
    const std::string side = std::to_string(frame.side);
    const std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                            side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side +
                            "\">\n"
                            "<rect id=\"tile\" x=\"" +
                            number(x0 + half_line) + "\" y=\"" + number(y0 + half_line) + "\" width=\"" +
                            number(right - left + 1 - frame.line_px) + "\" height=\"" +
                            number(bottom - top + 1 - frame.line_px) + "\" rx=\"" +
                            number(frame.radius_px - half_line) + "\" fill=\"" + tile_rgb + "\" stroke=\"" +
                            outline_rgb + "\" stroke-width=\"" + number(frame.line_px) +
                            "\"/>\n"
                            "<path id=\"pips\" fill=\"none\" stroke=\"" +
                            outline_rgb + "\" stroke-width=\"" + number(head) + "\" stroke-linecap=\"round\" d=\"" + d +
                            "\"/>\n"
                            "</svg>\n";
    return write_file(name, svg);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_gen OUTPUT_DIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    domino::ParameterState params;
    domino::init_parameter_table(params);
    bool written = true;
    for (const int side : sizes_px) {
        const IconFrame frame = frame_for(side);
        written = write_pam(folder + "/icon-" + std::to_string(side) + ".pam", draw_icon(frame, params.pip_patterns),
                            frame) &&
                  written;
    }
    written = write_svg(folder + "/domino.svg", frame_for(svg_size), params.pip_patterns) && written;
    return written ? 0 : 1;
}
