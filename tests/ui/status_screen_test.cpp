// The status screen read back from the test console: the layout of every text
// with its colours, the highlighted row, the banner and its icon, the cut of
// the current directory, lines that shrink, and that nothing scrolls or is
// written outside the panel's texts.
#include "ui/status_screen.h"

#include "console/scripted_console.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <iomanip>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

constexpr char32_t marker = U'Z';
constexpr int marker_colour = 1;
constexpr int any_colour = -1;
constexpr std::string_view fixed_directory = "/srv/cnc";

// The factory table as the main loop shows it on its first pass: row 3 is
// twice the width.
ParameterState factory_state()
{
    ParameterState state;
    set_factory_working_values(state.working);
    init_parameter_table(state);
    state.parameter_table[row::height_mm].value = 30.0f;
    return state;
}

std::u32string ascii(std::string_view text)
{
    return std::u32string(text.begin(), text.end());
}

std::u32string blanks(int count)
{
    return std::u32string(static_cast<std::size_t>(count), U' ');
}

// Names a parameterised case after its label.
template <typename Case>
std::string label_of(const ::testing::TestParamInfo<Case>& case_info)
{
    return case_info.param.label;
}

// A panel line as it shows from `column` to the end of its row: the text,
// blanks up to column 79, and column 80 left blank.
std::u32string padded_from(int column, std::u32string_view text)
{
    return std::u32string(text) + blanks(80 - column - static_cast<int>(text.size())) + U" ";
}

// What a test expects on the text grid: a character and a colour per cell,
// the colour any_colour where it does not matter.
class ExpectedGrid {
public:
    explicit ExpectedGrid(char32_t fill, int fill_colour)
    {
        for (auto& row : m_characters)
            row.fill(fill);
        for (auto& row : m_colours)
            row.fill(fill_colour);
    }

    void put(int row, int column, std::u32string_view text, int colour)
    {
        for (char32_t character : text) {
            const auto r = static_cast<std::size_t>(row - 1);
            const auto c = static_cast<std::size_t>(column - 1);
            m_characters.at(r).at(c) = character;
            m_colours.at(r).at(c) = colour;
            ++column;
        }
    }

    // Blanks from `column` to 79 whose colour does not matter.
    void blank_to_end(int row, int column) { put(row, column, blanks(80 - column), any_colour); }

    void expect_matches(const Screen& screen) const
    {
        for (int row = 1; row <= text_rows; ++row) {
            for (int column = 1; column <= text_columns; ++column) {
                const auto r = static_cast<std::size_t>(row - 1);
                const auto c = static_cast<std::size_t>(column - 1);
                const TextCell cell = screen.text_cell(row, column);
                EXPECT_EQ(cell.character, m_characters[r][c])
                    << "row " << row << ", column " << column << ": " << screen.text_row(row);
                if (m_colours[r][c] != any_colour) {
                    EXPECT_EQ(cell.colour, m_colours[r][c]) << "row " << row << ", column " << column;
                }
            }
        }
    }

private:
    std::array<std::array<char32_t, text_columns>, text_rows> m_characters{};
    std::array<std::array<int, text_columns>, text_rows> m_colours{};
};

class StatusScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.open_console();
        console.set_current_directory(std::string(fixed_directory));
    }

    // The screen for the state's working values, as the main loop shows it.
    void show(int selected_row = 0)
    {
        frame = build_tile_frame(state.working);
        show_status_screen(console, state, selected_row, frame);
    }

    // Writes the marker into columns 1 to 79 of every row, so that a test can
    // see which cells the panel writes. Column 80 stays blank: a character
    // there would wrap into the next row.
    void fill_with_marker()
    {
        console.screen.set_text_colour(marker_colour);
        const std::string line(79, static_cast<char>(marker));
        for (int row = 1; row <= text_rows; ++row) {
            console.screen.move_cursor(row, 1);
            console.screen.print_text(line, false);
        }
    }

    // The cells of a row from `column` to 80.
    std::u32string cells_from(int row, int column) const
    {
        std::u32string text;
        for (int c = column; c <= text_columns; ++c)
            text += console.screen.text_cell(row, c).character;
        return text;
    }

    int count_pixels_of(int colour) const
    {
        int count = 0;
        for (int y = 0; y < screen_height_px; ++y)
            for (int x = 0; x < screen_width_px; ++x)
                count += console.screen.pixel(x, y) == colour ? 1 : 0;
        return count;
    }

    ScriptedConsole console;
    ParameterState state = factory_state();
    TileFrame frame; // of the last show
};

// ---------------------------------------------------------------------------
// The whole grid for the factory settings, over a screen full of markers: each
// text in its place and colour, shrinkable lines blanked to column 79, and
// every other cell untouched.

TEST_F(StatusScreenTest, FactoryScreenWritesExactlyThePanelTexts)
{
    fill_with_marker();
    show(0);

    ExpectedGrid expected(marker, marker_colour);
    for (int row = 1; row <= text_rows; ++row)
        expected.put(row, 80, U" ", 0);

    expected.put(1, 40, U"----- parameterek ------", 15);
    struct ListRow {
        std::u32string_view name;
        std::u32string_view field;
    };
    const ListRow list[PARAM_COUNT] = {
        { U"fenti pontok szama(0-6)", U"   3.00" },    { U"lenti pontok szama(0-6)", U"   4.00" },
        { U"egesz kep X-kiterjedes(mm)", U"  15.00" }, { U"egesz kep Y-kiterjedes(mm)", U"  30.00" },
        { U"elvalaszto %-ban(0-100)", U"  60.00" },    { U"pontok tavolsaga(0.1-2)", U"   0.90" },
        { U"pontok nagysag    ", U"  12.00" },         { U"marofej atmero(mm)", U"   0.15" },
        { U"pont tipusa       ", U"   1.00" },         { U"elvalaszto px szel", U"   4.00" },
        { U"allo/fekvo        ", U"   1.00" },
    };
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const int colour = i == 0 ? 14 : 7;
        const ListRow& entry = list[i];
        expected.put(i + 2, 40, entry.name, colour);
        expected.put(i + 2, 67, U": " + std::u32string(entry.field) + U"  ", colour);
        expected.blank_to_end(i + 2, 78);
    }

    expected.put(14, 40, U"----- tovabbi adat -----", 15);
    const std::u32string data_lines[] = {
        U"BMP file helye  :/srv/cnc",
        U"BMP-1 (FF)      :dom1_34.bmp",
        U"BMP-4 (optimal) :dom4_34.bmp",
        U"BMP pix meret   : 99 x 198 ",
    };
    int row = 15;
    for (const std::u32string& line : data_lines) {
        expected.put(row, 40, line, 7);
        expected.blank_to_end(row, 40 + static_cast<int>(line.size()));
        ++row;
    }

    expected.put(20, 40, U"----- lehetosegek ------", 15);
    struct Legend {
        std::u32string_view key;
        std::u32string_view text;
    };
    const Legend legend[] = {
        { U"-M- ", U"1db bmp-domino mentese (domX_34.bmp)" },
        { U"-S- ", U"28db bmp-domino mentese (szabvany)" },
        { U"-ESC- ", U"kilepes" },
        { U"-NYILAK- ", U"DOMINO -parameterek navigalas" },
        { U"-SHIFT+NYILAK- ", U"gyors allitas, nincs rajz" },
        { U"-O- ", U"eredeti beallitasok" },
    };
    row = 21;
    for (const Legend& line : legend) {
        expected.put(row, 40, line.key, 14);
        expected.put(row, 40 + static_cast<int>(line.key.size()), line.text, 7);
        ++row;
    }

    expected.put(1, 1, U"FEKVO elrendezesu", 7);
    expected.put(29, 1, U"VUVADU-DOV avirezo rirozuv (Zembrovik2017)", 7);

    expected.expect_matches(console.screen);
}

// ---------------------------------------------------------------------------
// The highlighted row: name and value in yellow, every other row light grey.

class SelectedRowTest : public StatusScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(SelectedRowTest, OnlyTheSelectedRowIsYellow)
{
    const int selected = GetParam();
    show(selected);
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const int expected = i == selected ? 14 : 7;
        // Column 40 to the end of the longest name, and the value from column 67 to 77.
        for (int column : { 40, 50, 57, 67, 68, 70, 73, 77 })
            EXPECT_EQ(console.screen.text_cell(i + 2, column).colour, expected)
                << "list row " << i << ", column " << column;
    }
    EXPECT_NE(console.screen.text_cell(row::height_mm + 2, 40).colour, 14);
}

// Row 3 is never selected by the main loop; the ends of the list and rows on
// both sides of it are.
INSTANTIATE_TEST_SUITE_P(Rows, SelectedRowTest, ::testing::Values(0, 2, 4, 10));

TEST_F(StatusScreenTest, MovingTheSelectionTurnsTheOldRowGrey)
{
    show(4);
    show(5);
    EXPECT_EQ(console.screen.text_cell(6, 40).colour, 7);
    EXPECT_EQ(console.screen.text_cell(6, 70).colour, 7);
    EXPECT_EQ(console.screen.text_cell(7, 40).colour, 14);
    EXPECT_EQ(console.screen.text_cell(7, 70).colour, 14);
}

// ---------------------------------------------------------------------------
// Values in place: the field right after ": " at column 67, two blanks after.

struct FieldCase {
    int table_row;
    float value;
    std::u32string_view field;
};

// Names the case in test listings.
void PrintTo(const FieldCase& c, std::ostream* out)
{
    *out << "row_" << c.table_row << "_value_" << std::setprecision(9) << c.value;
}

class FieldInPlaceTest : public StatusScreenTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldInPlaceTest, ValueIsShownInItsRow)
{
    const FieldCase& c = GetParam();
    state.parameter_table[static_cast<std::size_t>(c.table_row)].value = c.value;
    show(0);
    EXPECT_EQ(cells_from(c.table_row + 2, 67), padded_from(67, U": " + std::u32string(c.field) + U"  "));
    EXPECT_EQ(console.screen.text_cell(c.table_row + 2, 66).character, U' ');
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, FieldInPlaceTest,
                         ::testing::Values(FieldCase{ 5, 0.14999984f, U"   0.15" },
                                           FieldCase{ 5, 1.999999f, U"   2.00" },
                                           FieldCase{ 3, 2000.0f, U"2000.00" },
                                           FieldCase{ 2, 15.0f, U"  15.00" },
                                           FieldCase{ 9, -1.5f, U"  -1.50" },
                                           FieldCase{ 6, 12345.0f, U"%12345.00" }));
// clang-format on

// The list shows the table, the file lines the working values: while they
// differ (Shift held, or the set export), each follows its own copy.
TEST_F(StatusScreenTest, FileLinesFollowTheWorkingValuesNotTheTable)
{
    state.working.upper_pips = 6.0f;
    state.working.lower_pips = 5.0f;
    state.working.width_mm = 49.5f;
    state.working.tool_diameter_mm = 0.5f;
    show(0);
    EXPECT_EQ(cells_from(2, 67).substr(0, 9), U":    3.00");
    EXPECT_EQ(cells_from(3, 67).substr(0, 9), U":    4.00");
    EXPECT_EQ(cells_from(16, 40).substr(0, 28), U"BMP-1 (FF)      :dom1_65.bmp");
    EXPECT_EQ(cells_from(17, 40).substr(0, 28), U"BMP-4 (optimal) :dom4_65.bmp");
    EXPECT_EQ(cells_from(18, 40).substr(0, 27), U"BMP pix meret   : 99 x 198 ");
    EXPECT_EQ(cells_from(21, 44).substr(0, 36), U"1db bmp-domino mentese (domX_65.bmp)");
    EXPECT_EQ(frame.names.one_bit_name, "dom1_65.bmp");
    EXPECT_EQ(frame.shown_size().bitmap_width_px, 99.0f);
    EXPECT_EQ(frame.shown_size().bitmap_height_px, 198.0f);
}

// ---------------------------------------------------------------------------
// The layout banner at row 1, column 1.

struct BannerCase {
    const char* label;
    float orientation;
    std::u32string_view banner; // empty: nothing written
    bool icon;
};

// Names the case in test listings.
void PrintTo(const BannerCase& c, std::ostream* out)
{
    *out << c.label;
}

class BannerTest : public StatusScreenTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTest, BannerAndIconFollowTheOrientationRow)
{
    const BannerCase& c = GetParam();
    fill_with_marker();
    state.parameter_table[row::orientation].value = c.orientation;
    show(0);
    const std::u32string shown = cells_from(1, 1).substr(0, 17);
    if (c.banner.empty()) {
        EXPECT_EQ(shown, std::u32string(17, marker));
        EXPECT_EQ(console.screen.text_cell(1, 1).colour, marker_colour);
    } else {
        EXPECT_EQ(shown, c.banner);
        for (int column = 1; column <= 17; ++column)
            EXPECT_EQ(console.screen.text_cell(1, column).colour, 7) << column;
    }
    EXPECT_EQ(console.screen.text_cell(1, 18).character, marker);
    EXPECT_EQ(count_pixels_of(4) > 0, c.icon);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Orientations, BannerTest,
    ::testing::Values(BannerCase{ "lying", 1.0f, U"FEKVO elrendezesu", true },
                      BannerCase{ "standing", 0.0f, U"ALLO elrendezesu ", false },
                      BannerCase{ "half", 0.5f, U"", false },
                      BannerCase{ "two", 2.0f, U"", false },
                      BannerCase{ "negative_one", -1.0f, U"", false },
                      BannerCase{ "just_above_one", 1.0000001f, U"", false },
                      BannerCase{ "nan", std::numeric_limits<float>::quiet_NaN(), U"", false }),
    label_of<BannerCase>);
// clang-format on

// The banner is overwritten in the same 17 columns; the icon is the preview
// clearing's to remove, not the status screen's.
TEST_F(StatusScreenTest, SwitchingToStandingReplacesTheBannerAndKeepsTheIcon)
{
    show(0);
    const int icon_pixels = count_pixels_of(4);
    ASSERT_GT(icon_pixels, 0);
    state.parameter_table[row::orientation].value = 0.0f;
    show(0);
    EXPECT_EQ(cells_from(1, 1).substr(0, 18), U"ALLO elrendezesu  ");
    EXPECT_EQ(count_pixels_of(4), icon_pixels);
}

// ---------------------------------------------------------------------------
// The icon: an arc about (50, 50) of radius 30 from 70 to 180 degrees and two
// lines meeting at (20, 58). Every part is drawn, and nothing red lies off it.

constexpr double icon_centre = 50;
constexpr double icon_radius = 30;

struct Point {
    double x;
    double y;
};

// Arrow head ends as the screen rounds them (ties to even: 42.5 -> 42, 57.5 -> 58).
constexpr Point arrow_left{ 5, 42 };
constexpr Point arrow_right{ 35, 42 };
constexpr Point arrow_tip{ 20, 58 };

double distance_to_segment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool near_icon(Point p)
{
    constexpr double tolerance = 1.5;
    const double dx = p.x - icon_centre;
    const double dy = icon_centre - p.y; // y grows downwards on the screen
    const double degrees = std::atan2(dy, dx) * 180 / std::numbers::pi;
    const bool on_arc = std::abs(std::hypot(dx, dy) - icon_radius) <= tolerance && degrees >= 70 - 3 && degrees <= 180;
    const bool on_arc_end = std::hypot(p.x - 20, p.y - 50) <= tolerance; // atan2 gives -180 there
    return on_arc || on_arc_end || distance_to_segment(p, arrow_right, arrow_tip) <= tolerance ||
           distance_to_segment(p, arrow_left, arrow_tip) <= tolerance;
}

TEST_F(StatusScreenTest, IconCoversTheArcAndTheArrowHead)
{
    show(0);
    const auto red_near = [&](Point p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (console.screen.pixel(static_cast<int>(std::lround(p.x)) + dx,
                                         static_cast<int>(std::lround(p.y)) + dy) == 4)
                    return true;
        return false;
    };

    const Point named[] = { { 50, 20 }, { 20, 50 }, { 60, 22 }, arrow_right, arrow_left, arrow_tip };
    for (Point p : named)
        EXPECT_TRUE(red_near(p)) << "(" << p.x << ", " << p.y << ")";
    for (int degrees = 70; degrees <= 180; degrees += 2) {
        const double a = degrees * std::numbers::pi / 180;
        const Point p{ icon_centre + icon_radius * std::cos(a), icon_centre - icon_radius * std::sin(a) };
        EXPECT_TRUE(red_near(p)) << "arc at " << degrees << " degrees";
    }
    for (int step = 0; step <= 10; ++step) {
        const double t = step / 10.0;
        for (Point end : { arrow_left, arrow_right }) {
            const Point p{ end.x + t * (arrow_tip.x - end.x), end.y + t * (arrow_tip.y - end.y) };
            EXPECT_TRUE(red_near(p)) << "line from (" << end.x << ", " << end.y << ") at " << t;
        }
    }
}

// The arrow head's ends lie on half pixels (42.5 and 57.5); ties go to the
// even neighbour, so the lines end exactly at (35, 42), (5, 42) and (20, 58),
// and nothing is drawn beyond those ends.
TEST_F(StatusScreenTest, ArrowHeadEndsAreRoundedToEven)
{
    show(0);
    // Laid out by hand: the lit pixels, then the dark ones.
    // clang-format off
    const struct {
        int x;
        int y;
        bool red;
    } pixels[] = {
        { 35, 42, true }, { 5, 42, true }, { 20, 58, true },
        { 35, 41, false }, { 5, 41, false }, { 20, 59, false }, { 36, 42, false }, { 4, 42, false },
    };
    // clang-format on
    for (const auto& p : pixels)
        EXPECT_EQ(console.screen.pixel(p.x, p.y) == 4, p.red) << "(" << p.x << ", " << p.y << ")";
}

TEST_F(StatusScreenTest, NothingRedOffTheIcon)
{
    show(0);
    int red = 0;
    for (int y = 0; y < screen_height_px; ++y) {
        for (int x = 0; x < screen_width_px; ++x) {
            if (console.screen.pixel(x, y) != 4)
                continue;
            ++red;
            EXPECT_TRUE(near_icon({ static_cast<double>(x), static_cast<double>(y) }))
                << "stray red pixel at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(red, 60);
    // The rest of the circle stays dark: right, bottom and the quarter between.
    for (Point p : { Point{ 80, 50 }, Point{ 50, 80 }, Point{ 71, 71 }, Point{ 29, 71 }, Point{ 76, 35 } })
        EXPECT_NE(console.screen.pixel(static_cast<int>(p.x), static_cast<int>(p.y)), 4);
}

TEST_F(StatusScreenTest, IconAloneDrawsTheSameAsTheLyingBanner)
{
    show(0);
    ScriptedConsole other;
    other.open_console();
    draw_orientation_icon(other.screen);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(console.screen.pixel(x, y) == 4, other.screen.pixel(x, y) == 4) << x << ", " << y;
}

// ---------------------------------------------------------------------------
// The current directory: its last 21 characters, counted as characters.

struct DirectoryCase {
    const char* label;
    std::string directory; // UTF-8
    std::u32string shown;
};

// Names the case in test listings.
void PrintTo(const DirectoryCase& c, std::ostream* out)
{
    *out << c.label;
}

class DirectoryTest : public StatusScreenTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryTest, ShowsTheLastTwentyOneCharacters)
{
    const DirectoryCase& c = GetParam();
    console.set_current_directory(c.directory);
    show(0);
    EXPECT_EQ(cells_from(15, 40), padded_from(40, U"BMP file helye  :" + c.shown));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Directories, DirectoryTest,
    ::testing::Values(
        DirectoryCase{ "thirty_characters", "/home/operator/cnc/tiles/2024a", U"rator/cnc/tiles/2024a" },
        DirectoryCase{ "exactly_twenty_one", "/home/operator/tiles1", U"/home/operator/tiles1" },
        DirectoryCase{ "twenty_two", "/home/operator/tiles12", U"home/operator/tiles12" },
        DirectoryCase{ "root", "/", U"/" },
        DirectoryCase{ "empty", "", U"" },
        // 30 characters in 38 bytes: a cut by bytes would show fewer characters.
        DirectoryCase{ "two_byte_characters",
                       "/home/j\xC3\xB3zsef/k\xC3\xA9sz/domin\xC3\xB3/\xC3\xA1\xC3\xA9\xC3\xAD\xC5\x91\xC5\xB1",
                       U"sef/k\u00E9sz/domin\u00F3/\u00E1\u00E9\u00ED\u0151\u0171" },
        // The cut lands right after a character of two and one of three bytes.
        DirectoryCase{ "cut_after_multibyte", "/x\xC3\xA9\xE2\x82\xAC" "abcdefghijklmnopqrstu",
                       U"abcdefghijklmnopqrstu" },
        DirectoryCase{ "first_kept_is_multibyte", "/x\xE2\x82\xAC" "abcdefghijklmnopqrst",
                       U"\u20ACabcdefghijklmnopqrst" },
        DirectoryCase{ "four_byte_characters",
                       "/tmp/\xF0\x9F\x99\x82\xF0\x9F\x99\x82/abcdefghijklmnopqrs",
                       U"\U0001F642/abcdefghijklmnopqrs" },
        // A name that is no UTF-8 (here Latin-1 and stray bytes): the console
        // shows each such byte as one replacement character, and the cut
        // counts them the same way, so the line keeps its 21 characters.
        DirectoryCase{ "bytes_that_are_no_utf8",
                       "/home/j\xF3zsef/\xB0\xB5\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80/abc",
                       U"zsef/\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD/abc" }),
    label_of<DirectoryCase>);
// clang-format on

struct CutCase {
    std::string_view text;
    std::size_t count;
    std::string_view expected;
};

// The cut never splits a well-formed sequence, never reaches past the text,
// and counts every byte that starts no sequence as a character of its own,
// as the console shows it.
// Laid out by hand: a text split by an escape stays one string.
// clang-format off
const CutCase cut_cases[] = {
    { "abc", 0, "" },
    { "abc", 2, "bc" },
    { "abc", 5, "abc" },
    { "", 3, "" },
    { "\xC3\xA9", 1, "\xC3\xA9" },
    { "a\xC3\xA9", 1, "\xC3\xA9" },
    { "a\xE2\x82\xAC" "b", 2, "\xE2\x82\xAC" "b" },
    { "a\xF0\x9F\x99\x82", 1, "\xF0\x9F\x99\x82" },
    // Stray continuation bytes: one character each.
    { "a\x80\x80" "b", 2, "\x80" "b" },
    { "\x80\x80", 1, "\x80" },
    // Lone lead bytes (a Latin-1 letter, a cut-off sequence at the end).
    { "ab\xFF", 1, "\xFF" },
    { "ab\xC3", 2, "b\xC3" },
    { "j\xF3zsef", 5, "\xF3zsef" },
    // A sequence cut off by a byte that does not continue it: every byte is
    // its own character.
    { "\xE2\x82x", 2, "\x82x" },
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    { "\xC0\xAF", 1, "\xAF" },
    { "\xE0\x80\xAF", 2, "\x80\xAF" },
    { "\xED\xA0\x80", 1, "\x80" },
    { "\xF4\x90\x80\x80", 3, "\x90\x80\x80" },
    { "\xF0\x8F\xBF\xBF", 1, "\xBF" },
    // The edges of the allowed ranges are characters.
    { "x\xE0\xA0\x80", 1, "\xE0\xA0\x80" },
    { "x\xED\x9F\xBF", 1, "\xED\x9F\xBF" },
    { "x\xF4\x8F\xBF\xBF", 1, "\xF4\x8F\xBF\xBF" },
};
// clang-format on

TEST(LastCharacters, CutsAtCharacterStarts)
{
    for (const CutCase& c : cut_cases)
        EXPECT_EQ(last_characters(c.text, c.count), c.expected)
            << "text of " << c.text.size() << " bytes, count " << c.count;
}

// What the cut keeps is exactly the last characters the console shows for
// the whole text: printed alone, it fills the same cells.
TEST(LastCharacters, AgreesWithWhatTheConsoleShows)
{
    for (const CutCase& c : cut_cases) {
        ScriptedConsole console;
        console.open_console();
        console.screen.move_cursor(1, 1);
        console.screen.print_text(c.text, false);
        const int whole = console.screen.cursor_column() - 1;
        console.screen.move_cursor(3, 1);
        console.screen.print_text(last_characters(c.text, c.count), false);
        const int kept = console.screen.cursor_column() - 1;
        ASSERT_EQ(kept, std::min(whole, static_cast<int>(c.count))) << "text of " << c.text.size() << " bytes";
        for (int i = 1; i <= kept; ++i)
            EXPECT_EQ(console.screen.text_cell(3, i).character, console.screen.text_cell(1, whole - kept + i).character)
                << "text of " << c.text.size() << " bytes, character " << i;
    }
}

// ---------------------------------------------------------------------------
// Lines that shrink show only their current text.

struct ShrinkCase {
    const char* label;
    std::function<void(ParameterState&, ScriptedConsole&)> longer;
    std::function<void(ParameterState&, ScriptedConsole&)> shorter;
    int row;
    int column;
    std::u32string longer_text;
    std::u32string shorter_text;
};

// Names the case in test listings.
void PrintTo(const ShrinkCase& c, std::ostream* out)
{
    *out << c.label;
}

class ShrinkingLineTest : public StatusScreenTest, public ::testing::WithParamInterface<ShrinkCase> {};

TEST_P(ShrinkingLineTest, NoTailOfTheLongerTextStays)
{
    const ShrinkCase& c = GetParam();
    c.longer(state, console);
    show(0);
    EXPECT_EQ(cells_from(c.row, c.column).substr(0, c.longer_text.size()), c.longer_text);
    c.shorter(state, console);
    show(0);
    EXPECT_EQ(cells_from(c.row, c.column), padded_from(c.column, c.shorter_text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, ShrinkingLineTest,
    ::testing::Values(
        ShrinkCase{ "pixel_size",
                    [](ParameterState& s, ScriptedConsole&) {
                        s.working.width_mm = 500.0f;
                        s.working.tool_diameter_mm = 0.5f;
                    },
                    [](ParameterState& s, ScriptedConsole&) { s.working.width_mm = 49.5f; },
                    18, 40, U"BMP pix meret   : 1000 x 2000 ", U"BMP pix meret   : 99 x 198 " },
        ShrinkCase{ "parameter_value",
                    [](ParameterState& s, ScriptedConsole&) { s.parameter_table[row::pip_size].value = 12345.0f; },
                    [](ParameterState& s, ScriptedConsole&) { s.parameter_table[row::pip_size].value = 12.0f; },
                    8, 67, U": %12345.00  ", U":   12.00  " },
        ShrinkCase{ "negative_value",
                    [](ParameterState& s, ScriptedConsole&) { s.parameter_table[row::separator_px].value = -1234.5f; },
                    [](ParameterState& s, ScriptedConsole&) { s.parameter_table[row::separator_px].value = 4.0f; },
                    11, 67, U": %-1234.50  ", U":    4.00  " },
        ShrinkCase{ "directory",
                    [](ParameterState&, ScriptedConsole& c) { c.set_current_directory("/home/operator/cnc/tiles/2024a"); },
                    [](ParameterState&, ScriptedConsole& c) { c.set_current_directory("/tmp"); },
                    15, 40, U"BMP file helye  :rator/cnc/tiles/2024a", U"BMP file helye  :/tmp" }),
    label_of<ShrinkCase>);
// clang-format on

// ---------------------------------------------------------------------------
// The title and the cursor: the screen never scrolls, however often the panel
// is shown.

TEST_F(StatusScreenTest, RepeatedCallsNeverScroll)
{
    for (int pass = 0; pass < 60; ++pass)
        show(pass % 2 == 0 ? 0 : 10);
    EXPECT_EQ(cells_from(1, 40).substr(0, 24), U"----- parameterek ------");
    EXPECT_EQ(cells_from(1, 1).substr(0, 17), U"FEKVO elrendezesu");
    EXPECT_EQ(cells_from(2, 40).substr(0, 23), U"fenti pontok szama(0-6)");
    EXPECT_EQ(cells_from(26, 40).substr(0, 23), U"-O- eredeti beallitasok");
    // The title is 42 characters; the cursor stays right after it, on row 29.
    const std::u32string title = U"VUVADU-DOV avirezo rirozuv (Zembrovik2017)";
    const int title_length = static_cast<int>(title.size());
    EXPECT_EQ(cells_from(29, 1), title + blanks(80 - title_length));
    for (int column = 1; column <= title_length; ++column)
        EXPECT_EQ(console.screen.text_cell(29, column).colour, 7) << column;
    EXPECT_EQ(cells_from(30, 1), blanks(80));
    EXPECT_EQ(console.screen.cursor_row(), 29);
    EXPECT_EQ(console.screen.cursor_column(), title_length + 1);
}

// Values only a hand-edited settings file can bring: every one is printed,
// nothing crashes, and the panel keeps its place.
TEST_F(StatusScreenTest, ExtremeValuesKeepThePanelInPlace)
{
    const float extremes[] = { std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               1.0e7f,
                               -99999999.0f };
    for (float value : extremes) {
        ParameterState wild = state;
        for (ParamEntry& entry : wild.parameter_table)
            entry.value = value;
        for (float WorkingValues::*member : working_value_of_row)
            wild.working.*member = value;
        wild.working.tool_diameter_mm = 1.0f;
        show_status_screen(console, wild, 0, build_tile_frame(wild.working));
        EXPECT_EQ(cells_from(1, 40).substr(0, 24), U"----- parameterek ------") << value;
        EXPECT_EQ(cells_from(14, 40).substr(0, 24), U"----- tovabbi adat -----") << value;
        EXPECT_EQ(cells_from(20, 40).substr(0, 24), U"----- lehetosegek ------") << value;
        EXPECT_EQ(cells_from(26, 40).substr(0, 23), U"-O- eredeti beallitasok") << value;
        EXPECT_EQ(cells_from(29, 1).substr(0, program_title.size()), ascii(program_title)) << value;
        EXPECT_EQ(cells_from(30, 1), blanks(80)) << value;
        EXPECT_EQ(console.screen.cursor_row(), 29) << value;
        EXPECT_EQ(console.screen.cursor_column(), static_cast<int>(program_title.size()) + 1) << value;
    }
}

} // namespace
} // namespace domino
