// The screen on small fixtures: the printing rules (wrap past column 80, line
// ends, the scroll of rows 1 to 29 from rows 29 and 30), glyph cells and their
// read-back, UTF-8 and placeholder cells, and the drawing primitives (points,
// lines, arcs, flood fill) with every pixel of the screen checked, rounding
// ties to even, clipping and non-finite or huge coordinates.
#include "console/screen.h"

#include "console/font.h"
#include "support/case_name.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    friend auto operator<=>(const Point& a, const Point& b) { return a.y != b.y ? a.y <=> b.y : a.x <=> b.x; }
};

void PrintTo(const Point& p, std::ostream* out)
{
    *out << "(" << p.x << "," << p.y << ")";
}

std::vector<Point> sorted(std::vector<Point> points)
{
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Every pixel of the screen that is not colour 0, row by row.
std::vector<Point> lit_pixels(const Screen& screen)
{
    std::vector<Point> lit;
    for (int y = 0; y < screen_height_px; ++y)
        for (int x = 0; x < screen_width_px; ++x)
            if (screen.pixel(x, y) != 0)
                lit.push_back({ x, y });
    return lit;
}

std::vector<Point> row_of_pixels(int y, int x_first, int x_last)
{
    std::vector<Point> points;
    for (int x = x_first; x <= x_last; ++x)
        points.push_back({ x, y });
    return points;
}

std::vector<Point> column_of_pixels(int x, int y_first, int y_last)
{
    std::vector<Point> points;
    for (int y = y_first; y <= y_last; ++y)
        points.push_back({ x, y });
    return points;
}

std::vector<Point> diagonal_pixels(int first, int last)
{
    std::vector<Point> points;
    for (int i = first; i <= last; ++i)
        points.push_back({ i, i });
    return points;
}

std::vector<std::uint8_t> pixel_copy(const Screen& screen)
{
    const std::uint8_t* pixels = screen.pixels();
    return { pixels, pixels + static_cast<std::size_t>(screen_width_px) * screen_height_px };
}

std::vector<TextCell> cell_copy(const Screen& screen)
{
    std::vector<TextCell> cells;
    for (int row = 1; row <= text_rows; ++row)
        for (int column = 1; column <= text_columns; ++column)
            cells.push_back(screen.text_cell(row, column));
    return cells;
}

std::string padded(std::string text)
{
    text.resize(text_columns, ' ');
    return text;
}

// The 80-cell text of every row: the rows given, every other row blank.
void expect_rows(const Screen& screen, const std::vector<std::pair<int, std::string>>& rows)
{
    for (int row = 1; row <= text_rows; ++row) {
        std::string expected = padded("");
        for (const auto& [wanted_row, text] : rows)
            if (wanted_row == row)
                expected = padded(text);
        EXPECT_EQ(screen.text_row(row), expected) << "row " << row;
    }
}

// --- Printing ------------------------------------------------------------------

struct PrintStep {
    std::string text;
    bool line_end = false;
};

struct PrintCase {
    const char* name;
    int row; // where the cursor starts
    int column;
    std::vector<PrintStep> steps;
    int cursor_row; // where it ends
    int cursor_column;
    std::vector<std::pair<int, std::string>> rows; // every non-blank row afterwards
};

// Names the case in test listings.
void PrintTo(const PrintCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string full_row(80, 'x');

class PrintRules : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintRules, PlaceTextAndCursor)
{
    const PrintCase& c = GetParam();
    Screen screen;
    screen.move_cursor(c.row, c.column);
    for (const PrintStep& step : c.steps)
        screen.print_text(step.text, step.line_end);
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
    expect_rows(screen, c.rows);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Screen, PrintRules,
    ::testing::Values(
        PrintCase{ "text_advances_the_cursor", 3, 5, { { "abc" } }, 3, 8, { { 3, "    abc" } } },
        PrintCase{ "line_end_goes_to_column_1_of_the_next_row", 3, 5, { { "abc", true } }, 4, 1, { { 3, "    abc" } } },
        PrintCase{ "empty_text_without_line_end_does_nothing", 3, 5, { { "" } }, 3, 5, {} },
        PrintCase{ "line_end_alone", 7, 40, { { "", true } }, 8, 1, {} },
        PrintCase{ "consecutive_texts_continue_on_the_row", 1, 1, { { "ab" }, { "cd" } }, 1, 5, { { 1, "abcd" } } },
        PrintCase{ "text_ending_in_column_80_keeps_the_cursor_on_the_row", 5, 1, { { full_row } }, 5, 80,
                   { { 5, full_row } } },
        PrintCase{ "the_next_character_after_column_80_goes_on_in_the_next_row", 5, 1, { { full_row }, { "y" } }, 6,
                   2, { { 5, full_row }, { 6, "y" } } },
        PrintCase{ "a_line_end_after_column_80_moves_one_row", 5, 1, { { full_row, true } }, 6, 1,
                   { { 5, full_row } } },
        PrintCase{ "text_past_column_80_wraps", 5, 77, { { "abcdef" } }, 6, 3, { { 5, std::string(76, ' ') + "abcd" },
                                                                                 { 6, "ef" } } },
        PrintCase{ "empty_text_keeps_the_pending_wrap", 5, 79, { { "ab" }, { "" }, { "c" } }, 6, 2,
                   { { 5, std::string(78, ' ') + "ab" }, { 6, "c" } } },
        PrintCase{ "line_end_on_row_28_reaches_row_29", 28, 10, { { "q", true } }, 29, 1, { { 28, "         q" } } },
        PrintCase{ "text_filling_row_29_does_not_scroll", 29, 1, { { full_row } }, 29, 80, { { 29, full_row } } },
        PrintCase{ "text_filling_row_30_does_not_scroll", 30, 1, { { full_row } }, 30, 80, { { 30, full_row } } },
        PrintCase{ "wrap_from_row_29_scrolls", 29, 79, { { "abc" } }, 29, 2, { { 28, std::string(78, ' ') + "ab" },
                                                                            { 29, "c" } } },
        PrintCase{ "wrap_from_row_30_scrolls_and_continues_on_row_29", 30, 79, { { "abc" } }, 29, 2,
                   { { 29, "c" }, { 30, std::string(78, ' ') + "ab" } } },
        PrintCase{ "line_end_on_row_30_leaves_row_30", 30, 1, { { "last", true } }, 29, 1, { { 30, "last" } } },
        PrintCase{ "line_end_on_row_29_scrolls_the_text_up", 29, 1, { { "up", true } }, 29, 1, { { 28, "up" } } },
        PrintCase{ "two_line_ends_on_row_29_scroll_twice", 29, 1, { { "up", true }, { "", true } }, 29, 1,
                   { { 27, "up" } } },
        PrintCase{ "wrapping_over_several_rows", 1, 1, { { full_row + full_row + "z" } }, 3, 2,
                   { { 1, full_row }, { 2, full_row }, { 3, "z" } } }),
    testing::case_name<PrintCase>);
// clang-format on

// A move or a clear drops a pending wrap.
TEST(PrintRules, MoveCursorDropsThePendingWrap)
{
    Screen screen;
    screen.move_cursor(5, 1);
    screen.print_text(full_row, false);
    screen.move_cursor(5, 80);
    screen.print_text("y", false);
    EXPECT_EQ(screen.text_row(5), std::string(79, 'x') + "y");
    EXPECT_EQ(screen.text_row(6), padded(""));
    screen.move_cursor(7, 1);
    screen.print_text(full_row, false);
    screen.clear_screen();
    screen.print_text("y", false);
    EXPECT_EQ(screen.text_row(1), padded("y")) << "a cleared screen starts at row 1, column 1";
}

TEST(PrintRules, MoveCursorClampsAndKeepsTheColumn)
{
    struct Case {
        int row, column, expected_row, expected_column;
    };
    for (const Case c : { Case{ 1, 1, 1, 1 }, Case{ 30, 80, 30, 80 }, Case{ 0, 0, 1, 1 }, Case{ 31, 81, 30, 80 },
                          Case{ -5, 200, 1, 80 } }) {
        Screen screen;
        screen.move_cursor(c.row, c.column);
        EXPECT_EQ(screen.cursor_row(), c.expected_row) << c.row << "," << c.column;
        EXPECT_EQ(screen.cursor_column(), c.expected_column) << c.row << "," << c.column;
    }
}

// A screen with text of its own colour on every row and a graphics mark in
// every row's band, to see what a scroll moves.
class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int row = 1; row <= text_rows; ++row) {
            screen.set_text_colour(row % 15 + 1);
            screen.move_cursor(row, 1);
            screen.print_text("row " + std::to_string(row), false);
            const int top = (row - 1) * cell_height_px;
            screen.draw_line(300 + row, top, 300 + row + 20, top + cell_height_px - 1, row % 7 + 9);
        }
        before_pixels = pixel_copy(screen);
        before_cells = cell_copy(screen);
    }

    // Rows 2 to 29 now stand in rows 1 to 28, pixels and cells; row 29 holds
    // only `row_29_text`, printed after the scroll; row 30 is as it was.
    void expect_scrolled_once(const std::string& row_29_text)
    {
        const auto pixels = pixel_copy(screen);
        const auto cells = cell_copy(screen);
        const std::size_t band = static_cast<std::size_t>(screen_width_px) * cell_height_px;
        for (std::size_t i = 0; i < band * 28; ++i)
            ASSERT_EQ(pixels[i], before_pixels[i + band])
                << "pixel " << i % screen_width_px << "," << i / screen_width_px;
        for (std::size_t i = band * 29; i < band * 30; ++i)
            ASSERT_EQ(pixels[i], before_pixels[i]) << "row 30 pixel " << i % screen_width_px;
        for (std::size_t i = 0; i < static_cast<std::size_t>(text_columns) * 28; ++i) {
            EXPECT_EQ(cells[i].character, before_cells[i + text_columns].character) << "cell " << i;
            EXPECT_EQ(cells[i].colour, before_cells[i + text_columns].colour) << "cell " << i;
        }
        EXPECT_EQ(screen.text_row(29), padded(row_29_text));
        EXPECT_EQ(screen.text_row(30), padded("row 30"));
        EXPECT_EQ(screen.text_cell(30, 1).colour, 30 % 15 + 1);
        // Row 29 is blank but for the text printed after the scroll.
        for (int y = 28 * cell_height_px; y < 29 * cell_height_px; ++y)
            for (int x = static_cast<int>(row_29_text.size()) * cell_width_px; x < screen_width_px; ++x)
                ASSERT_EQ(screen.pixel(x, y), 0) << x << "," << y;
    }

    Screen screen;
    std::vector<std::uint8_t> before_pixels;
    std::vector<TextCell> before_cells;
};

TEST_F(ScrollTest, LineEndOnRow29Or30MovesRows1To29Up)
{
    for (const int row : { 29, 30 }) {
        SetUp();
        screen.move_cursor(row, 50);
        screen.print_text("", true);
        expect_scrolled_once("");
        EXPECT_EQ(screen.cursor_row(), 29) << "from row " << row;
        EXPECT_EQ(screen.cursor_column(), 1) << "from row " << row;
        screen.clear_screen();
    }
}

TEST_F(ScrollTest, TextAfterTheScrollLandsOnRow29)
{
    screen.move_cursor(29, 1);
    screen.print_text("", true);
    screen.print_text("new", false);
    expect_scrolled_once("new");
    EXPECT_EQ(screen.cursor_row(), 29);
    EXPECT_EQ(screen.cursor_column(), 4);
}

TEST_F(ScrollTest, LineEndAboveRow29MovesNothing)
{
    screen.move_cursor(28, 1);
    screen.print_text("", true);
    EXPECT_EQ(pixel_copy(screen), before_pixels);
    EXPECT_EQ(screen.text_row(1), padded("row 1"));
}

TEST_F(ScrollTest, FatalReportLayoutScrollsLikeAnyText)
{
    // The report's own sequence from row 29: every line end scrolls.
    screen.move_cursor(29, 20);
    screen.print_text("", true);
    screen.print_text("Disk full", true);
    screen.print_text("", true);
    screen.print_text("Hit any key to return to system", false);
    EXPECT_EQ(screen.text_row(26), padded("row 29"));
    EXPECT_EQ(screen.text_row(27), padded("Disk full"));
    EXPECT_EQ(screen.text_row(28), padded(""));
    EXPECT_EQ(screen.text_row(29), padded("Hit any key to return to system"));
    EXPECT_EQ(screen.text_row(30), padded("row 30"));
}

// --- Glyph cells ---------------------------------------------------------------

// The pixels of one text cell as the glyph in `colour` on colour 0.
void expect_cell_shows(const Screen& screen, int row, int column, const Glyph& glyph, int colour)
{
    const int left = (column - 1) * cell_width_px;
    const int top = (row - 1) * cell_height_px;
    for (int line = 0; line < cell_height_px; ++line)
        for (int bit = 0; bit < cell_width_px; ++bit) {
            const bool ink = (glyph[static_cast<std::size_t>(line)] & (0x80u >> bit)) != 0;
            ASSERT_EQ(screen.pixel(left + bit, top + line), ink ? colour : 0)
                << "cell " << row << "," << column << " pixel " << bit << "," << line;
        }
}

TEST(GlyphCells, ACellIsRepaintedWholeAndNothingAround)
{
    Screen screen;
    // Colour 9 under cells (2..4, 4..6), with a one-pixel margin round them.
    for (int y = 16 - 1; y < 4 * 16 + 1; ++y)
        screen.draw_line(3 * 8 - 1, y, 6 * 8, y, 9);
    screen.set_text_colour(14);
    screen.move_cursor(3, 5);
    screen.print_text("A", false);

    expect_cell_shows(screen, 3, 5, glyph_for(U'A'), 14);
    for (int y = 0; y < screen_height_px; ++y)
        for (int x = 0; x < screen_width_px; ++x) {
            const bool in_cell = x >= 32 && x < 40 && y >= 32 && y < 48;
            const bool under_fill = x >= 23 && x <= 48 && y >= 15 && y <= 64;
            if (!in_cell) {
                ASSERT_EQ(screen.pixel(x, y), under_fill ? 9 : 0) << x << "," << y;
            }
        }
    EXPECT_EQ(screen.text_cell(3, 5).character, U'A');
    EXPECT_EQ(screen.text_cell(3, 5).colour, 14);
    EXPECT_EQ(screen.text_cell(3, 4).character, U' ') << "drawing is no text";
}

TEST(GlyphCells, TextColourZeroAndBlankClearTheCell)
{
    for (const auto& [text, colour] : { std::pair{ "A", 0 }, std::pair{ " ", 14 } }) {
        Screen screen;
        for (int y = 0; y < 16; ++y)
            screen.draw_line(0, y, 7, y, 12);
        screen.set_text_colour(colour);
        screen.print_text(text, false);
        EXPECT_TRUE(lit_pixels(screen).empty()) << "'" << text << "' in colour " << colour;
    }
}

TEST(GlyphCells, ColoursAreTakenModulo16)
{
    Screen screen;
    for (const auto& [given, kept] :
         { std::pair{ 15, 15 }, std::pair{ 16, 0 }, std::pair{ 17, 1 }, std::pair{ -1, 15 }, std::pair{ -16, 0 } }) {
        screen.set_text_colour(given);
        EXPECT_EQ(screen.text_colour(), kept) << given;
    }
    screen.set_pixel(3, 3, 18);
    EXPECT_EQ(screen.pixel(3, 3), 2);
    screen.draw_line(0, 0, 2, 0, -3);
    EXPECT_EQ(screen.pixel(1, 0), 13);
}

TEST(GlyphCells, TextColourIsWhiteAtStartAndSurvivesAClear)
{
    Screen screen;
    EXPECT_EQ(screen.text_colour(), 15);
    screen.set_text_colour(4);
    screen.clear_screen();
    EXPECT_EQ(screen.text_colour(), 4);
    screen.set_pixel(10, 10);
    EXPECT_EQ(screen.pixel(10, 10), 4) << "set_pixel without a colour takes the text colour";
}

struct Utf8Case {
    const char* name;
    std::string text;
    std::u32string cells;  // one code point per cell, in order
    std::string read_back; // the row's text as text_row gives it, without the trailing blanks
};

// Names the case in test listings.
void PrintTo(const Utf8Case& c, std::ostream* out)
{
    *out << c.name;
}

class Utf8Cells : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Cells, EachCharacterTakesOneCell)
{
    const Utf8Case& c = GetParam();
    Screen screen;
    screen.set_text_colour(11);
    screen.move_cursor(2, 1);
    screen.print_text(c.text, false);
    EXPECT_EQ(screen.cursor_column(), static_cast<int>(c.cells.size()) + 1);
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        EXPECT_EQ(static_cast<std::uint32_t>(screen.text_cell(2, column).character),
                  static_cast<std::uint32_t>(c.cells[i]))
            << "cell " << column;
        expect_cell_shows(screen, 2, column, glyph_for(c.cells[i]), 11);
    }
    std::string row = screen.text_row(2);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.read_back);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Screen, Utf8Cells,
    ::testing::Values(
        Utf8Case{ "ascii", "Ab1+", U"Ab1+", "Ab1+" },
        Utf8Case{ "two_byte_letters", "t\xC3\xA9t\xC5\x91", U"t\u00E9t\u0151", "t\xC3\xA9t\xC5\x91" },
        Utf8Case{ "three_and_four_bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80.", U"\u20AC\U0001F600.",
                  "\xE2\x82\xAC\xF0\x9F\x98\x80." },
        Utf8Case{ "lone_continuation_byte", "a\x80z", U"a\uFFFDz", "a\xEF\xBF\xBDz" },
        Utf8Case{ "invalid_lead_bytes", "\xFF\xFE", U"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        Utf8Case{ "truncated_sequence_at_the_end", "ab\xE2\x82", U"ab\uFFFD\uFFFD",
                  "ab\xEF\xBF\xBD\xEF\xBF\xBD" },
        Utf8Case{ "truncated_sequence_before_ascii", "\xC3z", U"\uFFFDz", "\xEF\xBF\xBDz" },
        Utf8Case{ "overlong_form", "\xC0\xAF", U"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        Utf8Case{ "surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        Utf8Case{ "past_the_last_code_point", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD",
                  "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" }),
    testing::case_name<Utf8Case>);
// clang-format on

TEST(GlyphCells, CharactersTheFontLacksShowOneVisiblePlaceholder)
{
    // A private-use code point and a wide ideograph have no narrow glyph.
    const Glyph& placeholder = glyph_for(U'\U0010FFFD');
    const char32_t lacking[] = { U'\U0010FFFE', U'\u4E00', U'\u4E01' };
    for (const char32_t c : lacking)
        EXPECT_EQ(glyph_for(c), placeholder) << static_cast<std::uint32_t>(c);
    EXPECT_NE(placeholder, glyph_for(U' ')) << "a placeholder must be visible";
    EXPECT_NE(placeholder, glyph_for(U'A'));
}

TEST(GlyphCells, TheFontCoversPrintableAsciiAndTheAccentedLetters)
{
    // A glyph of its own: neither the placeholder nor blank.
    const Glyph& placeholder = glyph_for(U'\U0010FFFD');
    for (char32_t c = 33; c <= 126; ++c) {
        EXPECT_NE(glyph_for(c), placeholder) << static_cast<std::uint32_t>(c);
        EXPECT_NE(glyph_for(c), glyph_for(U' ')) << "character " << static_cast<char>(c) << " has ink";
    }
    for (const char32_t c : { U'\u00E1', U'\u00E9', U'\u0151', U'\u0171' }) {
        EXPECT_NE(glyph_for(c), placeholder) << static_cast<std::uint32_t>(c);
        EXPECT_NE(glyph_for(c), glyph_for(U' ')) << static_cast<std::uint32_t>(c);
    }
    EXPECT_NE(glyph_for(U'a'), glyph_for(U'b'));
}

TEST(GlyphCells, ReadBackOutsideTheGridIsBlank)
{
    Screen screen;
    screen.print_text("x", false);
    for (const auto& [row, column] : { std::pair{ 0, 1 }, std::pair{ 31, 1 }, std::pair{ 1, 0 }, std::pair{ 1, 81 } }) {
        EXPECT_EQ(screen.text_cell(row, column).character, U' ');
        EXPECT_EQ(screen.text_cell(row, column).colour, 0);
    }
    EXPECT_EQ(screen.text_row(0), "");
    EXPECT_EQ(screen.text_row(31), "");
    EXPECT_EQ(screen.pixel(-1, 0), 0);
    EXPECT_EQ(screen.pixel(640, 0), 0);
    EXPECT_EQ(screen.pixel(0, 480), 0);
}

TEST(GlyphCells, ClearScreenBlanksPixelsAndCells)
{
    Screen screen;
    screen.move_cursor(12, 30);
    screen.print_text("hello", false);
    screen.draw_line(0, 0, 639, 479, 5);
    screen.clear_screen();
    EXPECT_TRUE(lit_pixels(screen).empty());
    expect_rows(screen, {});
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(GlyphCells, ChangeCountMovesOnlyWhenAPixelChanges)
{
    Screen screen;
    const auto start = screen.change_count();
    screen.print_text(" ", false); // blank on black: nothing changes
    screen.set_pixel(5, 5, 0);
    screen.draw_line(-10, -10, -5, -5, 3);
    EXPECT_EQ(screen.change_count(), start);
    screen.move_cursor(1, 1);
    screen.print_text("A", false);
    const auto after_text = screen.change_count();
    EXPECT_GT(after_text, start);
    screen.move_cursor(1, 1);
    screen.print_text("A", false); // the same glyph again
    EXPECT_EQ(screen.change_count(), after_text);
    screen.set_pixel(100, 100, 3);
    EXPECT_GT(screen.change_count(), after_text);
}

// --- Points --------------------------------------------------------------------

struct PointCase {
    double x, y;
    bool drawn;
    Point at;
};

TEST(Points, RoundTiesToEvenAndClip)
{
    const PointCase cases[] = {
        { 0, 0, true, { 0, 0 } },
        { 639, 479, true, { 639, 479 } },
        { 0.5, 0.5, true, { 0, 0 } }, // ties to even
        { 1.5, 2.5, true, { 2, 2 } },
        { 2.5, 3.5, true, { 2, 4 } },
        { 0.49, 0.51, true, { 0, 1 } },
        { -0.5, -0.5, true, { 0, 0 } }, // rounds to -0, which is pixel 0
        { 639.49, 479.49, true, { 639, 479 } },
        { 639.5, 0, false, {} }, // rounds to 640
        { 0, 479.5, false, {} }, // a tie: even 480, off the screen
        { -0.51, 0, false, {} },
        { 640, 0, false, {} },
        { 0, 480, false, {} },
        { -1, -1, false, {} },
        { 1e30, 5, false, {} },
        { 5, -1e30, false, {} },
        { 1e300, 1e300, false, {} },
        { nan, 5, false, {} },
        { 5, nan, false, {} },
        { inf, 5, false, {} },
        { 5, -inf, false, {} },
        { std::numeric_limits<double>::denorm_min(), 0, true, { 0, 0 } },
    };
    for (const PointCase& c : cases) {
        Screen screen;
        screen.set_pixel(c.x, c.y, 6);
        const std::vector<Point> expected = c.drawn ? std::vector<Point>{ c.at } : std::vector<Point>{};
        EXPECT_EQ(lit_pixels(screen), expected) << "set_pixel(" << c.x << ", " << c.y << ")";
        if (c.drawn) {
            EXPECT_EQ(screen.pixel(c.at.x, c.at.y), 6);
        }
    }
}

// --- Lines ---------------------------------------------------------------------

struct LineCase {
    const char* name;
    double x1, y1, x2, y2;
    std::vector<Point> pixels;
};

// Names the case in test listings.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, TakeExactlyTheirPixelsEitherWayRound)
{
    const LineCase& c = GetParam();
    const std::vector<Point> expected = sorted(c.pixels);
    Screen forward;
    forward.draw_line(c.x1, c.y1, c.x2, c.y2, 10);
    EXPECT_EQ(lit_pixels(forward), expected) << "forward";
    Screen backward;
    backward.draw_line(c.x2, c.y2, c.x1, c.y1, 10);
    EXPECT_EQ(lit_pixels(backward), expected) << "backward";
    for (const Point& p : expected)
        EXPECT_EQ(forward.pixel(p.x, p.y), 10);
}

const double far = 1e30;
const double beyond_exact = 0x1p25; // past the range that is stepped without a cut

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Screen, Lines,
    ::testing::Values(
        LineCase{ "single_point", 5, 5, 5, 5, { { 5, 5 } } },
        LineCase{ "horizontal_both_ends", 2, 3, 6, 3, row_of_pixels(3, 2, 6) },
        LineCase{ "vertical_both_ends", 4, 1, 4, 5, column_of_pixels(4, 1, 5) },
        LineCase{ "diagonal", 0, 0, 3, 3, diagonal_pixels(0, 3) },
        LineCase{ "shallow_halves_go_to_the_larger_row", 0, 0, 4, 2, { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 } } },
        LineCase{ "shallow_falling", 0, 4, 4, 2, { { 0, 4 }, { 1, 4 }, { 2, 3 }, { 3, 3 }, { 4, 2 } } },
        LineCase{ "steep", 0, 0, 2, 4, { { 0, 0 }, { 1, 1 }, { 1, 2 }, { 2, 3 }, { 2, 4 } } },
        LineCase{ "anti_diagonal", 3, 0, 0, 3, { { 3, 0 }, { 2, 1 }, { 1, 2 }, { 0, 3 } } },
        LineCase{ "long_shallow", 10, 20, 17, 22,
                  { { 10, 20 }, { 11, 20 }, { 12, 21 }, { 13, 21 }, { 14, 21 }, { 15, 21 }, { 16, 22 }, { 17, 22 } } },
        LineCase{ "ends_rounded_ties_to_even", 0.5, 0.5, 2.5, 0.5, row_of_pixels(0, 0, 2) },
        LineCase{ "ends_rounded_odd_ties_up", 1.5, 1.5, 3.5, 1.5, row_of_pixels(2, 2, 4) },
        LineCase{ "ends_rounded_to_nearest", 1.4, 6.6, 4.6, 6.6, row_of_pixels(7, 1, 5) },
        LineCase{ "clipped_left", -3, 2, 3, 2, row_of_pixels(2, 0, 3) },
        LineCase{ "clipped_right_bottom_corner", 636, 479, 643, 479, row_of_pixels(479, 636, 639) },
        LineCase{ "clipped_top_slanted", 2, -2, 6, 2, { { 4, 0 }, { 5, 1 }, { 6, 2 } } },
        LineCase{ "off_the_screen_left_above", -5, -5, -1, -1, {} },
        LineCase{ "off_the_screen_right", 700, 10, 800, 10, {} },
        LineCase{ "off_the_screen_below", 10, 480, 600, 900, {} },
        LineCase{ "passing_by_a_corner", -10, 5, 5, -10, {} },
        LineCase{ "far_horizontal", -far, 7, far, 7, row_of_pixels(7, 0, 639) },
        LineCase{ "far_horizontal_lopsided", -1.3 * far, 7, 1.1 * far, 7, row_of_pixels(7, 0, 639) },
        LineCase{ "huge_horizontal", -1e300, 5, 1e300, 5, row_of_pixels(5, 0, 639) },
        LineCase{ "largest_finite_horizontal", -std::numeric_limits<double>::max(), 9,
                  std::numeric_limits<double>::max(), 9, row_of_pixels(9, 0, 639) },
        LineCase{ "far_vertical", 7, -far, 7, 1.1 * far, column_of_pixels(7, 0, 479) },
        LineCase{ "far_one_end_on_the_screen", -far, 100, 300, 100, row_of_pixels(100, 0, 300) },
        LineCase{ "far_slanted_one_end_on_the_screen", 100, 100, 100 + far, 100 + far, diagonal_pixels(100, 479) },
        LineCase{ "just_past_the_exact_range", -beyond_exact, 9, 10, 9, row_of_pixels(9, 0, 10) },
        LineCase{ "slanted_both_ends_past_the_exact_range", -1e9, -1e9, 1e9, 1e9, diagonal_pixels(0, 479) },
        LineCase{ "far_line_that_misses", -far, -far, far, -far + 1, {} },
        LineCase{ "far_vertical_off_the_screen", -far, -far, -far, far, {} },
        LineCase{ "nan_end", nan, 0, 10, 10, {} },
        LineCase{ "nan_other_end", 0, 0, 10, nan, {} },
        LineCase{ "infinite_end", -inf, 5, 10, 5, {} },
        LineCase{ "infinite_other_end", 0, 5, 10, inf, {} }),
    testing::case_name<LineCase>);
// clang-format on

TEST(LinesProperties, WholeScreenDiagonalHasOnePixelPerColumn)
{
    Screen screen;
    screen.draw_line(0, 0, 639, 479, 3);
    const auto lit = lit_pixels(screen);
    ASSERT_EQ(lit.size(), 640u);
    std::vector<int> per_column(640, 0);
    for (const Point& p : lit) {
        ++per_column[static_cast<std::size_t>(p.x)];
        // Within half a pixel of the exact line.
        EXPECT_LE(std::abs(p.y - p.x * 479.0 / 639.0), 0.5) << p.x;
    }
    EXPECT_EQ(std::count(per_column.begin(), per_column.end(), 1), 640);
    EXPECT_EQ(screen.pixel(0, 0), 3);
    EXPECT_EQ(screen.pixel(639, 479), 3);
}

TEST(LinesProperties, ClippedLineKeepsThePixelsOfTheWholeLine)
{
    // The same slanted line, once within its exact range and once reaching
    // far beyond: the pixels on the screen agree within one pixel.
    Screen near_screen;
    near_screen.draw_line(-1000, -500, 1000, 500, 2);
    Screen far_screen;
    far_screen.draw_line(-2e8, -1e8, 2e8, 1e8, 2);
    const auto near_lit = lit_pixels(near_screen);
    const auto far_lit = lit_pixels(far_screen);
    ASSERT_EQ(near_lit.size(), 640u);
    ASSERT_EQ(far_lit.size(), 640u);
    for (std::size_t i = 0; i < near_lit.size(); ++i) {
        EXPECT_EQ(near_lit[i].x, far_lit[i].x);
        EXPECT_LE(std::abs(near_lit[i].y - far_lit[i].y), 1) << near_lit[i].x;
    }
}

TEST(LinesProperties, LinesFromTheScreenToFarAwayFollowTheExactLine)
{
    // From a point on the screen towards a point up to 1e30 away, in every
    // direction, and back: the same pixels either way, within a pixel of the
    // exact line, one per position along the major axis, without gaps,
    // starting at the near end.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> on_screen_x(0, 639);
    std::uniform_real_distribution<double> on_screen_y(0, 479);
    std::uniform_real_distribution<double> direction(0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> exponent(7, 30);
    for (int i = 0; i < 300; ++i) {
        const double x1 = std::round(on_screen_x(random));
        const double y1 = std::round(on_screen_y(random));
        const double angle = direction(random);
        const double length = std::pow(10.0, exponent(random));
        const double x2 = x1 + length * std::cos(angle);
        const double y2 = y1 + length * std::sin(angle);
        Screen screen;
        screen.draw_line(x1, y1, x2, y2, 1);
        const auto lit = lit_pixels(screen);
        ASSERT_FALSE(lit.empty());
        Screen from_far;
        from_far.draw_line(x2, y2, x1, y1, 1);
        ASSERT_EQ(lit_pixels(from_far), lit) << "line " << i << " drawn from its far end";
        EXPECT_EQ(screen.pixel(static_cast<int>(x1), static_cast<int>(y1)), 1) << "the near end";
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        const bool x_major = std::abs(dx) >= std::abs(dy);
        std::vector<int> majors;
        for (const Point& p : lit) {
            const double distance = std::abs(dx * (p.y - y1) - dy * (p.x - x1)) / std::hypot(dx, dy);
            ASSERT_LE(distance, 1.0) << "line " << i << " to " << x2 << "," << y2 << ": pixel " << p.x << "," << p.y;
            majors.push_back(x_major ? p.x : p.y);
        }
        std::sort(majors.begin(), majors.end());
        EXPECT_EQ(std::adjacent_find(majors.begin(), majors.end()), majors.end())
            << "line " << i << ": one pixel per step";
        EXPECT_EQ(majors.back() - majors.front() + 1, static_cast<int>(majors.size())) << "line " << i << ": no gap";
    }
}

// --- Arcs ----------------------------------------------------------------------

struct ArcCase {
    const char* name;
    double a1, a2;
    // The arc covers the directions for which this holds (angle in [0, 2 pi)).
    std::function<bool(double)> covers;
};

// Names the case in test listings.
void PrintTo(const ArcCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr double pi = std::numbers::pi;

class Arcs : public ::testing::TestWithParam<ArcCase> {};

// An arc about (200, 150) of radius 40: every lit pixel lies on the circle and
// in a covered direction (with a pixel of slack at the ends), and every
// covered direction has a lit pixel next to its point.
TEST_P(Arcs, FollowTheCircleCounterClockwiseOnScreen)
{
    const ArcCase& c = GetParam();
    constexpr double cx = 200;
    constexpr double cy = 150;
    constexpr double radius = 40;
    Screen screen;
    screen.draw_arc(cx, cy, radius, c.a1, c.a2, 12);
    const auto lit = lit_pixels(screen);
    ASSERT_FALSE(lit.empty());
    const double slack = 1.5 / radius; // angle of a pixel and a half
    for (const Point& p : lit) {
        const double dx = p.x - cx;
        const double dy = cy - p.y; // y grows downwards on the screen
        EXPECT_NEAR(std::hypot(dx, dy), radius, 1.0) << p.x << "," << p.y;
        double angle = std::atan2(dy, dx);
        if (angle < 0)
            angle += 2 * pi;
        const bool near_covered = c.covers(angle) || c.covers(std::fmod(angle + slack, 2 * pi)) ||
                                  c.covers(std::fmod(angle - slack + 2 * pi, 2 * pi));
        EXPECT_TRUE(near_covered) << c.name << ": pixel " << p.x << "," << p.y << " at angle " << angle;
        EXPECT_EQ(screen.pixel(p.x, p.y), 12);
    }
    for (int degree = 0; degree < 360; ++degree) {
        const double angle = degree * pi / 180;
        if (!c.covers(angle))
            continue;
        const int px = static_cast<int>(std::lround(cx + radius * std::cos(angle)));
        const int py = static_cast<int>(std::lround(cy - radius * std::sin(angle)));
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                found = found || screen.pixel(px + dx, py + dy) != 0;
        EXPECT_TRUE(found) << c.name << ": nothing drawn near " << degree << " degrees";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screen, Arcs,
    ::testing::Values(
        ArcCase{ "first_quadrant_is_upper_right", 0, pi / 2, [](double a) { return a <= pi / 2; } },
        ArcCase{ "second_quadrant_is_upper_left", pi / 2, pi, [](double a) { return a >= pi / 2 && a <= pi; } },
        ArcCase{ "lower_half", pi, 2 * pi, [](double a) { return a >= pi || a == 0; } },
        ArcCase{ "backwards_angles_go_through_zero", 3 * pi / 2, pi / 2,
                 [](double a) { return a >= 3 * pi / 2 || a <= pi / 2; } },
        ArcCase{ "negative_start", -pi / 4, pi / 4, [](double a) { return a >= 7 * pi / 4 || a <= pi / 4; } },
        ArcCase{ "full_circle", 0, 2 * pi, [](double) { return true; } },
        ArcCase{ "more_than_a_turn_is_the_full_circle", 1, 1 + 7 * pi, [](double) { return true; } },
        ArcCase{ "angles_far_apart", -1e300, 1e300, [](double) { return true; } }),
    testing::case_name<ArcCase>);

TEST(ArcsEdges, EqualAnglesDrawOnePoint)
{
    Screen screen;
    screen.draw_arc(100, 100, 10, pi / 2, pi / 2, 4);
    EXPECT_EQ(lit_pixels(screen), (std::vector<Point>{ { 100, 90 } }));
}

TEST(ArcsEdges, ZeroRadiusDrawsTheCentre)
{
    Screen screen;
    screen.draw_arc(30.5, 40, 0, 0, pi, 4);
    EXPECT_EQ(lit_pixels(screen), (std::vector<Point>{ { 30, 40 } }));
}

TEST(ArcsEdges, TheLayoutIconArc)
{
    // Centre (50, 50), radius 30, from 70 to 180 degrees with pi/180 held as
    // a single: from the upper right over the top to the leftmost point.
    const double degree = static_cast<double>(std::bit_cast<float>(0x3C8EFA35u));
    Screen screen;
    screen.draw_arc(50, 50, 30, 70 * degree, 180 * degree, 4);
    EXPECT_EQ(screen.pixel(50, 20), 4) << "top point";
    EXPECT_EQ(screen.pixel(20, 50), 4) << "leftmost point";
    bool start_found = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            start_found = start_found || screen.pixel(60 + dx, 22 + dy) == 4;
    EXPECT_TRUE(start_found) << "the arc starts near (60, 22)";
    for (const Point& p : lit_pixels(screen)) {
        EXPECT_LE(p.x, 61) << "nothing right of the start";
        EXPECT_LE(p.y, 51) << "nothing below the leftmost point";
    }
}

TEST(ArcsEdges, NonFiniteArgumentsDrawNothingAndHugeOnesStayBounded)
{
    const double values[] = { nan, inf, -inf };
    for (const double bad : values)
        for (int position = 0; position < 5; ++position) {
            double args[5] = { 100, 100, 20, 0, pi };
            args[position] = bad;
            Screen screen;
            screen.draw_arc(args[0], args[1], args[2], args[3], args[4], 9);
            EXPECT_TRUE(lit_pixels(screen).empty()) << "argument " << position << " = " << bad;
        }
    // Radii far beyond the screen: the work stays bounded (4096 chords) and
    // the chords are clipped. The chain of a radius of 1e30 touching the top
    // row is that coarse: its top corner lies on row 0 some 6e13 pixels to
    // the right (cos of the double nearest pi / 2 is not 0) and its chords
    // pass far below the screen. The second circle never reaches the screen,
    // and the screen lies wholly inside the third.
    Screen screen;
    screen.draw_arc(320, 1e30, 1e30, 0, 2 * pi, 9);
    screen.draw_arc(1e30, -1e30, 1e30, 0, 2 * pi, 9);
    screen.draw_arc(320, 240, 1e300, 0, 2 * pi, 9);
    EXPECT_TRUE(lit_pixels(screen).empty());
}

TEST(ArcsEdges, AHugeRadiusStillDrawsTheCircleWhereItCrossesTheScreen)
{
    // Radius a million, top at (320, 100): the 4096 chords are 1534 pixels
    // long and lie at most 0.3 pixels inside the circle, so across the
    // screen the circle's top is row 100, whole, and nothing else.
    Screen screen;
    screen.draw_arc(320, 1e6 + 100, 1e6, 0, 2 * pi, 9);
    EXPECT_EQ(lit_pixels(screen), row_of_pixels(100, 0, 639));
    EXPECT_EQ(screen.pixel(320, 100), 9);
}

// --- Flood fill ----------------------------------------------------------------

class FloodFill : public ::testing::Test {
protected:
    // A box of colour 4 from (10, 10) to (30, 30) cut by a diagonal wall of
    // colour 4 from (11, 11) to (29, 29), with a stray pixel of colour 9
    // inside the upper part and one outside the box.
    void SetUp() override
    {
        screen.draw_line(10, 10, 30, 10, 4);
        screen.draw_line(10, 30, 30, 30, 4);
        screen.draw_line(10, 10, 10, 30, 4);
        screen.draw_line(30, 10, 30, 30, 4);
        screen.draw_line(11, 11, 29, 29, 4);
        screen.set_pixel(25, 12, 9);
        screen.set_pixel(50, 50, 9);
        before = pixel_copy(screen);
    }

    static bool upper_part(int x, int y) { return x > 10 && x < 30 && y > 10 && y < 30 && x > y; }

    // Every pixel: `filled` ones are `colour`, all others as before.
    void expect_filled(const std::function<bool(int, int)>& filled, int colour)
    {
        for (int y = 0; y < screen_height_px; ++y)
            for (int x = 0; x < screen_width_px; ++x) {
                const int expected =
                    filled(x, y) ? colour : before[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
                ASSERT_EQ(screen.pixel(x, y), expected) << x << "," << y;
            }
    }

    Screen screen;
    std::vector<std::uint8_t> before;
};

TEST_F(FloodFill, PaintsTheFourConnectedRegionOnly)
{
    // The diagonal wall has gaps only at its corners: a 4-connected fill does
    // not pass them.
    screen.flood_fill(25, 15, 2, 4);
    expect_filled(upper_part, 2);
}

TEST_F(FloodFill, RepaintsPixelsOfOtherColoursInsideTheRegion)
{
    screen.flood_fill(25, 12, 2, 4); // starting on the stray pixel of colour 9
    expect_filled(upper_part, 2);
}

TEST_F(FloodFill, NothingWhenTheStartHasTheBorderColour)
{
    for (const auto& [x, y] : { std::pair{ 10.0, 10.0 }, std::pair{ 20.0, 20.0 }, std::pair{ 30.4, 15.0 } }) {
        screen.flood_fill(x, y, 2, 4);
        expect_filled([](int, int) { return false; }, 0);
    }
}

TEST_F(FloodFill, NothingForAStartOffTheScreenOrNotFinite)
{
    const std::pair<double, double> starts[] = { { -1, 5 },  { 5, -1 },  { 640, 5 }, { 5, 480 },  { 639.5, 5 },
                                                 { nan, 5 }, { 5, nan }, { inf, 5 }, { 5, -inf }, { 1e30, 1e30 } };
    for (const auto& [x, y] : starts) {
        screen.flood_fill(x, y, 2, 4);
        expect_filled([](int, int) { return false; }, 0);
    }
}

TEST_F(FloodFill, StartIsRoundedTiesToEven)
{
    // 24.5 rounds to 24 and 24.5 to 24: on the wall (24, 24), so nothing;
    // 25.5, 24.5 gives (26, 24), inside the upper part.
    screen.flood_fill(24.5, 24.5, 2, 4);
    expect_filled([](int, int) { return false; }, 0);
    screen.flood_fill(25.5, 24.5, 2, 4);
    expect_filled(upper_part, 2);
}

TEST_F(FloodFill, OutsideTheBoxFillsTheRestOfTheScreen)
{
    screen.flood_fill(0, 0, 7, 4);
    const auto inside_box = [](int x, int y) { return x >= 10 && x <= 30 && y >= 10 && y <= 30; };
    expect_filled([&](int x, int y) { return !inside_box(x, y); }, 7);
}

TEST_F(FloodFill, FillColourAlreadyPresentEnds)
{
    screen.flood_fill(25, 15, 9, 4); // the region holds a pixel of the fill colour
    expect_filled(upper_part, 9);
    screen.flood_fill(25, 15, 9, 4); // and now all of it
    expect_filled(upper_part, 9);
}

TEST_F(FloodFill, FillInTheBorderColourStopsAtTheOldBorder)
{
    screen.flood_fill(15, 25, 4, 4);
    expect_filled([](int x, int y) { return x > 10 && x < 30 && y > 10 && y < 30 && x < y; }, 4);
}

TEST(FloodFillMaze, WindingCorridorsOfTheWholeScreenAreFilled)
{
    // Walls on every other row, each open at alternate ends: one corridor
    // winding across the whole screen, far deeper than any call stack.
    Screen screen;
    for (int y = 1; y < screen_height_px; y += 2) {
        const bool open_left = (y / 2) % 2 == 1;
        screen.draw_line(open_left ? 1 : 0, y, open_left ? 639 : 638, y, 1);
    }
    screen.flood_fill(0, 0, 14, 1);
    for (int y = 0; y < screen_height_px; ++y)
        for (int x = 0; x < screen_width_px; ++x) {
            const bool wall = y % 2 == 1 && !(((y / 2) % 2 == 1) ? x == 0 : x == 639);
            ASSERT_EQ(screen.pixel(x, y), wall ? 1 : 14) << x << "," << y;
        }
}

TEST(FloodFillMaze, CheckerboardOfSinglePixelsLeaksNowhere)
{
    // Border pixels on a checkerboard: every open pixel is cut off from its
    // four neighbours, so only the start pixel is painted.
    Screen screen;
    for (int y = 0; y < 40; ++y)
        for (int x = (y % 2); x < 40; x += 2)
            screen.set_pixel(x, y, 5);
    const auto before = pixel_copy(screen);
    screen.flood_fill(12, 13, 6, 5);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int expected =
                (x == 12 && y == 13) ? 6 : before[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
            ASSERT_EQ(screen.pixel(x, y), expected) << x << "," << y;
        }
}

} // namespace
} // namespace domino
