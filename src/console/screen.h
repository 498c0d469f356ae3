// The screen: 640 x 480 pixels of colour indices 0-15, the 80 x 30 text grid of
// 8 x 16 cells with its cursor and text colour, and every drawing primitive
// (text, lines, points, arcs, flood fill). It knows no window system: a window
// backend only reads the pixel array and the change counter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

constexpr int screen_width_px = 640;
constexpr int screen_height_px = 480;
constexpr int text_columns = 80;
constexpr int text_rows = 30;
constexpr int cell_width_px = 8;
constexpr int cell_height_px = 16;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The standard 16-colour VGA palette, indexed by colour number.
extern const std::array<Rgb, 16> vga_palette;

// What was last printed into one text cell; a test reads rows of text back.
struct TextCell {
    char32_t character = U' ';
    int colour = 0;
};

class Screen {
public:
    Screen();

    // All pixels colour 0, every text cell blank, cursor to row 1, column 1.
    void clear_screen();

    // Colour for later text and for set_pixel without a colour; taken modulo 16.
    void set_text_colour(int colour);
    int text_colour() const { return m_text_colour; }

    // Row 1 to 30, column 1 to 80; values outside are clamped into the grid.
    void move_cursor(int row, int column);
    int cursor_row() const { return m_cursor_row; }
    int cursor_column() const { return m_cursor_column; }

    // Prints UTF-8 text at the cursor. Each written cell is repainted whole:
    // glyph in the text colour, the rest colour 0. Past column 80 text goes on
    // in the next row. A line end moves to column 1 of the next row; on row 29
    // or 30 it instead moves rows 1 to 29 up one row (graphics included),
    // blanks row 29 and leaves the cursor at row 29, column 1.
    // Every code point takes one cell; each byte that is not part of valid
    // UTF-8 takes one cell showing U+FFFD. A character written into column 80
    // leaves the cursor there with the wrap pending: only a further character
    // goes on in the next row (from row 29 or 30 by the scroll of a line end),
    // and a line end then moves one row, not two. So a text that exactly fills
    // row 29 or 30 without a line end never scrolls, and nothing is written
    // off the grid. move_cursor and clear_screen drop a pending wrap.
    void print_text(std::string_view utf8_text, bool line_end);

    // Drawing in screen pixels. Real coordinates are rounded to the nearest
    // pixel (ties to even) and clipped; NaN or infinity draws nothing. Colour
    // arguments are taken modulo 16, like the text colour.
    // A line takes both ends and one pixel per step along its longer axis;
    // the same pixels whichever end comes first. A line reaching further than
    // 2^24 pixels off the screen is cut to the screen first: it keeps its
    // exact pixels when it is horizontal or vertical or has an end nearer than
    // that; a slanted line with both ends that far keeps them only to the
    // rounding of its ends' magnitude.
    void draw_line(double x1, double y1, double x2, double y2, int colour);
    void set_pixel(double x, double y, int colour);
    void set_pixel(double x, double y);
    // Arc about (x, y) from angle a1 to a2 (radians), counter-clockwise as seen
    // on the screen (y grows downwards), no radius lines: the point at angle a
    // is (x + radius cos a, y - radius sin a). An a2 below a1 goes on through
    // angle 0; a sweep of 2 pi or more draws the whole circle.
    void draw_arc(double x, double y, double radius, double a1, double a2, int colour);
    // Paints the 4-connected region around (x, y) of pixels not of the border
    // colour; nothing when (x, y) has the border colour or lies off the screen.
    void flood_fill(double x, double y, int fill, int border);

    // Colour at a pixel; 0 outside the screen.
    int pixel(int x, int y) const;
    // Row 1 to 30, column 1 to 80; a blank cell of colour 0 outside the grid.
    TextCell text_cell(int row, int column) const;
    // The 80 characters of a text row as UTF-8; "" outside the grid.
    std::string text_row(int row) const;

    // Row-major, screen_width_px * screen_height_px colour indices.
    const std::uint8_t* pixels() const { return m_pixels.data(); }
    // Increases whenever a pixel changes its value: a window repaints only then.
    std::uint64_t change_count() const { return m_change_count; }

private:
    // The one checked store: lines, arcs and points end here.
    void plot(std::int64_t x, std::int64_t y, std::uint8_t colour);
    // Unchecked store, for plot() after its check and for the flood fill,
    // whose scan stays inside the screen by construction. Glyphs and the
    // scroll store whole cell rows of the grid, which lies inside the screen.
    void put_pixel_unchecked(int x, int y, int colour);
    // A line between pixel positions of moderate size (see screen.cpp).
    void draw_pixel_line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::uint8_t colour);
    void draw_glyph(int row, int column, char32_t character);
    void scroll_up();
    void new_line();

    std::vector<std::uint8_t> m_pixels;
    std::vector<TextCell> m_cells;
    int m_text_colour = 15;
    int m_cursor_row = 1;
    int m_cursor_column = 1;
    bool m_wrap_pending = false; // column 80 was written; the next character wraps
    std::uint64_t m_change_count = 0;
    // Scratch of the flood fill, kept to spare an allocation per fill.
    std::vector<std::uint8_t> m_fill_visited;
    std::vector<std::int32_t> m_fill_stack;
};

} // namespace domino
