// The screen's pixels and text grid: printing with wrap and scroll, lines,
// points, arcs and the flood fill. Every real coordinate becomes a pixel
// through the checked conversions of numeric.h; every store is clipped to the
// screen, so no argument can reach outside the pixel array. UTF-8 is read
// through utf8.h; lines reaching far off the screen are cut by line_clip.h.
#include "console/screen.h"

#include "base/numeric.h"
#include "console/font.h"
#include "console/line_clip.h"
#include "console/utf8.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace domino {

const std::array<Rgb, 16> vga_palette = { {
    { 0, 0, 0 },       // 0 black
    { 0, 0, 170 },     // 1 blue
    { 0, 170, 0 },     // 2 green
    { 0, 170, 170 },   // 3 cyan
    { 170, 0, 0 },     // 4 red
    { 170, 0, 170 },   // 5 magenta
    { 170, 85, 0 },    // 6 brown
    { 170, 170, 170 }, // 7 light grey
    { 85, 85, 85 },    // 8 dark grey
    { 85, 85, 255 },   // 9 light blue
    { 85, 255, 85 },   // 10 light green
    { 85, 255, 255 },  // 11 light cyan
    { 255, 85, 85 },   // 12 light red
    { 255, 85, 255 },  // 13 light magenta
    { 255, 255, 85 },  // 14 yellow
    { 255, 255, 255 }, // 15 white
} };

namespace {

constexpr std::size_t pixel_count = static_cast<std::size_t>(screen_width_px) * screen_height_px;
constexpr std::size_t cell_count = static_cast<std::size_t>(text_columns) * text_rows;

// The last row that a line end may leave; from here on a line end scrolls.
constexpr int last_scrolling_row = text_rows - 1;

std::uint8_t colour_index(int colour)
{
    return static_cast<std::uint8_t>(((colour % 16) + 16) % 16);
}

std::size_t pixel_offset(int x, int y)
{
    return static_cast<std::size_t>(y) * screen_width_px + static_cast<std::size_t>(x);
}

std::size_t cell_offset(int row, int column)
{
    return static_cast<std::size_t>(row - 1) * text_columns + static_cast<std::size_t>(column - 1);
}

// For each glyph byte, the eight pixels of its row as 0xFF (ink) or 0x00,
// leftmost pixel first in memory.
struct GlyphRowMasks {
    std::array<std::uint64_t, 256> masks{};
    GlyphRowMasks()
    {
        for (std::size_t bits = 0; bits < masks.size(); ++bits) {
            std::array<std::uint8_t, cell_width_px> row{};
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = (bits & (0x80u >> i)) != 0 ? 0xFF : 0x00;
            std::memcpy(&masks[bits], row.data(), sizeof(std::uint64_t));
        }
    }
};
static_assert(cell_width_px == sizeof(std::uint64_t), "a glyph row is one 64-bit word");

const GlyphRowMasks glyph_row_masks;

// floor(numerator / denominator) for a positive denominator.
std::int64_t floor_divide(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0)
        --quotient;
    return quotient;
}

// Calls plot(major, minor) for each step of a line along its major axis, from
// major_1 to major_2 (major_1 <= major_2, |minor_2 - minor_1| <= major_2 -
// major_1), but only for major positions in [0, major_extent). The minor
// position is the line's exact one rounded, halves towards larger values.
template <typename Plot>
void step_line(std::int64_t major_1, std::int64_t minor_1, std::int64_t major_2, std::int64_t minor_2,
               std::int64_t major_extent, Plot plot)
{
    const std::int64_t length = major_2 - major_1;
    if (length == 0) {
        plot(major_1, minor_1);
        return;
    }
    const std::int64_t twice_length = 2 * length;
    const std::int64_t twice_rise = 2 * (minor_2 - minor_1);
    const std::int64_t first = std::max<std::int64_t>(major_1, 0);
    const std::int64_t last = std::min<std::int64_t>(major_2, major_extent - 1);
    if (first > last)
        return;
    // minor(t) = minor_1 + floor((twice_rise (t - major_1) + length) / twice_length)
    const std::int64_t numerator = twice_rise * (first - major_1) + length;
    std::int64_t minor = minor_1 + floor_divide(numerator, twice_length);
    std::int64_t remainder = numerator - floor_divide(numerator, twice_length) * twice_length;
    for (std::int64_t major = first; major <= last; ++major) {
        plot(major, minor);
        remainder += twice_rise;
        if (remainder >= twice_length) {
            remainder -= twice_length;
            ++minor;
        } else if (remainder < 0) {
            remainder += twice_length;
            --minor;
        }
    }
}

bool all_finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Arcs are drawn as chains of short lines; the chain of a huge radius is
// coarse but still bounded in work.
constexpr double arc_step_px = 1.0;
constexpr double max_arc_steps = 4096;

} // namespace

Screen::Screen()
    : m_pixels(pixel_count, 0)
    , m_cells(cell_count)
{
}

void Screen::clear_screen()
{
    for (std::uint8_t& value : m_pixels) {
        if (value != 0) {
            value = 0;
            ++m_change_count;
        }
    }
    std::fill(m_cells.begin(), m_cells.end(), TextCell{});
    m_cursor_row = 1;
    m_cursor_column = 1;
    m_wrap_pending = false;
}

void Screen::set_text_colour(int colour)
{
    m_text_colour = colour_index(colour);
}

void Screen::move_cursor(int row, int column)
{
    m_cursor_row = std::clamp(row, 1, text_rows);
    m_cursor_column = std::clamp(column, 1, text_columns);
    m_wrap_pending = false;
}

void Screen::print_text(std::string_view utf8_text, bool line_end)
{
    std::size_t position = 0;
    while (position < utf8_text.size()) {
        const Utf8Character character = decode_character(utf8_text, position);
        position += character.byte_count;
        if (m_wrap_pending)
            new_line();
        draw_glyph(m_cursor_row, m_cursor_column, character.code_point);
        if (m_cursor_column < text_columns)
            ++m_cursor_column;
        else
            m_wrap_pending = true;
    }
    if (line_end)
        new_line();
}

void Screen::new_line()
{
    m_wrap_pending = false;
    if (m_cursor_row >= last_scrolling_row) {
        scroll_up();
        m_cursor_row = last_scrolling_row;
    } else {
        ++m_cursor_row;
    }
    m_cursor_column = 1;
}

void Screen::scroll_up()
{
    // Rows 2 to 29 move to rows 1 to 28, pixels and cells alike; row 29 is
    // blanked and row 30 stays as it is.
    const std::size_t row_pixels = static_cast<std::size_t>(screen_width_px) * cell_height_px;
    const std::size_t moved_pixels = row_pixels * (last_scrolling_row - 1);
    for (std::size_t i = 0; i < moved_pixels; ++i) {
        const std::uint8_t value = m_pixels[i + row_pixels];
        if (m_pixels[i] != value) {
            m_pixels[i] = value;
            ++m_change_count;
        }
    }
    for (std::size_t i = moved_pixels; i < moved_pixels + row_pixels; ++i) {
        if (m_pixels[i] != 0) {
            m_pixels[i] = 0;
            ++m_change_count;
        }
    }
    const auto first_cell = m_cells.begin();
    const auto moved_cells = static_cast<std::ptrdiff_t>(text_columns) * (last_scrolling_row - 1);
    std::copy(first_cell + text_columns, first_cell + text_columns + moved_cells, first_cell);
    std::fill(first_cell + moved_cells, first_cell + moved_cells + text_columns, TextCell{});
}

void Screen::draw_glyph(int row, int column, char32_t character)
{
    // The cursor is kept inside the grid, so the cell's pixels are inside the
    // array; the rows are stored whole here, eight pixels at a time, because
    // the status panel is reprinted on every main-loop pass.
    assert(row >= 1 && row <= text_rows && column >= 1 && column <= text_columns);
    m_cells[cell_offset(row, column)] = TextCell{ character, m_text_colour };
    const Glyph& glyph = glyph_for(character);
    const std::uint64_t ink = std::uint64_t{ 0x0101010101010101u } * static_cast<std::uint64_t>(m_text_colour);
    std::uint8_t* cell_pixels =
        m_pixels.data() + pixel_offset((column - 1) * cell_width_px, (row - 1) * cell_height_px);
    for (std::size_t line = 0; line < glyph.size(); ++line) {
        std::uint8_t* target = cell_pixels + line * screen_width_px;
        const std::uint64_t wanted = glyph_row_masks.masks[glyph[line]] & ink;
        std::uint64_t present = 0;
        std::memcpy(&present, target, sizeof present);
        if (present != wanted) {
            std::memcpy(target, &wanted, sizeof wanted);
            ++m_change_count;
        }
    }
}

void Screen::plot(std::int64_t x, std::int64_t y, std::uint8_t colour)
{
    if (x < 0 || x >= screen_width_px || y < 0 || y >= screen_height_px)
        return;
    put_pixel_unchecked(static_cast<int>(x), static_cast<int>(y), colour);
}

void Screen::put_pixel_unchecked(int x, int y, int colour)
{
    std::uint8_t& target = m_pixels[pixel_offset(x, y)];
    const auto value = static_cast<std::uint8_t>(colour);
    if (target != value) {
        target = value;
        ++m_change_count;
    }
}

void Screen::set_pixel(double x, double y, int colour)
{
    const auto px = checked_round(x);
    const auto py = checked_round(y);
    if (px && py)
        plot(*px, *py, colour_index(colour));
}

void Screen::set_pixel(double x, double y)
{
    set_pixel(x, y, m_text_colour);
}

void Screen::draw_line(double x1, double y1, double x2, double y2, int colour)
{
    if (!all_finite({ x1, y1, x2, y2 }))
        return;
    const auto beyond = [](double v) { return std::abs(round_half_even(v)) > exact_line_limit; };
    if (beyond(x1) || beyond(y1) || beyond(x2) || beyond(y2)) {
        if (!clip_segment(x1, y1, x2, y2))
            return;
    }
    // Inside exact_line_limit every conversion succeeds.
    const auto px1 = checked_round(x1);
    const auto py1 = checked_round(y1);
    const auto px2 = checked_round(x2);
    const auto py2 = checked_round(y2);
    if (!px1 || !py1 || !px2 || !py2)
        return;
    draw_pixel_line(*px1, *py1, *px2, *py2, colour_index(colour));
}

void Screen::draw_pixel_line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::uint8_t colour)
{
    if (std::max(x1, x2) < 0 || std::min(x1, x2) >= screen_width_px || std::max(y1, y2) < 0 ||
        std::min(y1, y2) >= screen_height_px)
        return;
    // Stepping always starts at the end with the smaller major position, so
    // the pixels do not depend on the order of the ends.
    if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        step_line(x1, y1, x2, y2, screen_width_px, [&](std::int64_t x, std::int64_t y) { plot(x, y, colour); });
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        step_line(y1, x1, y2, x2, screen_height_px, [&](std::int64_t y, std::int64_t x) { plot(x, y, colour); });
    }
}

void Screen::draw_arc(double x, double y, double radius, double a1, double a2, int colour)
{
    if (!all_finite({ x, y, radius, a1, a2 }))
        return;
    constexpr double full_turn = 2 * std::numbers::pi;
    double sweep = a2 - a1;
    if (!std::isfinite(sweep))
        sweep = full_turn; // the two angles lie so far apart that the difference overflowed
    if (sweep < 0) {
        sweep = std::fmod(sweep, full_turn);
        if (sweep < 0)
            sweep += full_turn;
    }
    sweep = std::min(sweep, full_turn);
    const double wanted_steps = std::ceil(std::abs(radius) * sweep / arc_step_px);
    const auto steps = static_cast<int>(std::clamp(wanted_steps, 1.0, max_arc_steps));
    // Angles of a turn or more are brought into one turn first (fmod is exact
    // and leaves a smaller angle as it is): added to a huge a1, the steps of
    // the sweep would vanish in its rounding and the circle shrink to a point.
    const double start = std::fmod(a1, full_turn);
    const auto point = [&](int i) {
        const double angle = start + sweep * (static_cast<double>(i) / steps);
        return std::pair{ x + radius * std::cos(angle), y - radius * std::sin(angle) };
    };
    auto previous = point(0);
    for (int i = 1; i <= steps; ++i) {
        const auto next = point(i);
        draw_line(previous.first, previous.second, next.first, next.second, colour);
        previous = next;
    }
}

void Screen::flood_fill(double x, double y, int fill, int border)
{
    const auto px = checked_round(x);
    const auto py = checked_round(y);
    if (!px || !py || *px < 0 || *px >= screen_width_px || *py < 0 || *py >= screen_height_px)
        return;
    const std::uint8_t fill_colour = colour_index(fill);
    const std::uint8_t border_colour = colour_index(border);
    const auto start_x = static_cast<int>(*px);
    const auto start_y = static_cast<int>(*py);
    if (m_pixels[pixel_offset(start_x, start_y)] == border_colour)
        return;

    // Scanline fill with an explicit stack of seed pixels. A pixel is taken at
    // most once, marked as visited, so the fill ends whatever colours the
    // region held before, the fill colour included.
    m_fill_visited.assign(pixel_count, 0);
    m_fill_stack.clear();
    const auto open = [&](int cx, int cy) {
        const std::size_t offset = pixel_offset(cx, cy);
        return m_fill_visited[offset] == 0 && m_pixels[offset] != border_colour;
    };
    const auto push_seed = [&](int cx, int cy) {
        m_fill_stack.push_back(static_cast<std::int32_t>(pixel_offset(cx, cy)));
    };
    // Seeds one pixel of each open run of row `cy` between `left` and `right`.
    const auto seed_row = [&](int left, int right, int cy) {
        if (cy < 0 || cy >= screen_height_px)
            return;
        bool in_run = false;
        for (int cx = left; cx <= right; ++cx) {
            const bool is_open = open(cx, cy);
            if (is_open && !in_run)
                push_seed(cx, cy);
            in_run = is_open;
        }
    };
    push_seed(start_x, start_y);
    while (!m_fill_stack.empty()) {
        const auto offset = static_cast<std::size_t>(m_fill_stack.back());
        m_fill_stack.pop_back();
        const int cy = static_cast<int>(offset / screen_width_px);
        const int cx = static_cast<int>(offset % screen_width_px);
        if (!open(cx, cy))
            continue;
        int left = cx;
        while (left > 0 && open(left - 1, cy))
            --left;
        int right = cx;
        while (right < screen_width_px - 1 && open(right + 1, cy))
            ++right;
        for (int fx = left; fx <= right; ++fx) {
            m_fill_visited[pixel_offset(fx, cy)] = 1;
            put_pixel_unchecked(fx, cy, fill_colour);
        }
        seed_row(left, right, cy - 1);
        seed_row(left, right, cy + 1);
    }
}

int Screen::pixel(int x, int y) const
{
    if (x < 0 || x >= screen_width_px || y < 0 || y >= screen_height_px)
        return 0;
    return m_pixels[pixel_offset(x, y)];
}

TextCell Screen::text_cell(int row, int column) const
{
    if (row < 1 || row > text_rows || column < 1 || column > text_columns)
        return TextCell{};
    return m_cells[cell_offset(row, column)];
}

std::string Screen::text_row(int row) const
{
    std::string text;
    if (row < 1 || row > text_rows)
        return text;
    for (int column = 1; column <= text_columns; ++column)
        append_utf8(text, m_cells[cell_offset(row, column)].character);
    return text;
}

} // namespace domino
