// The set's layout on one board and the tabs on each tile's outline
// (geometry/sheet_layout.h).
#include "geometry/sheet_layout.h"

#include "base/numeric.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace domino {

namespace {

// A board that holds a row to within this still holds it: the sizes the
// refusal names are rounded up to the hundredth, and a sum of hundredths in
// doubles may land a hair beside the exact one.
constexpr double fit_tolerance_mm = 1e-6;
// The cut the path keeps between two tabs, and between a tab and a corner.
constexpr double min_cut_between_tabs_mm = 1;

std::string mm_text(double value)
{
    return sheet_number_text(value);
}

// Up to the next hundredth of a millimetre, so a board of the named size
// holds what it was named for.
double up_to_hundredth(double value)
{
    return std::ceil(value * 100 - 1e-7) / 100;
}

// A plain decimal number: digits with at most one point, at least one digit.
std::optional<double> read_side(std::string_view text)
{
    std::size_t digits = 0;
    std::size_t points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc{} || read.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// An argument on one line, and visibly there when empty.
std::string shown(std::string_view text)
{
    if (text.empty())
        return "''";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 32 || byte == 127 ? '?' : c);
    }
    return out;
}

bool positive(double value)
{
    return std::isfinite(value) && value > 0;
}

// How many pitches of `pitch_mm` fit in `length_mm` after the first gap,
// at most `most`.
std::size_t pitches_in(double length_mm, double gap_mm, double pitch_mm, std::size_t most)
{
    const double count = (length_mm - gap_mm + fit_tolerance_mm) / pitch_mm;
    if (!(count >= 1))
        return 0;
    const std::optional<std::int64_t> whole = checked_floor(std::min(count, static_cast<double>(most)));
    return whole ? static_cast<std::size_t>(*whole) : 0;
}

// The board of `columns` columns of the tiles, as many rows as they need.
SheetSize board_of(std::size_t columns, std::size_t tile_count, double gap_mm, double pitch_x, double pitch_y)
{
    const std::size_t rows = (tile_count + columns - 1) / columns;
    return SheetSize{ up_to_hundredth(gap_mm + static_cast<double>(columns) * pitch_x),
                      up_to_hundredth(gap_mm + static_cast<double>(rows) * pitch_y) };
}

} // namespace

std::string sheet_number_text(double value)
{
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc{})
        return "?";
    return std::string(buffer.data(), result.ptr);
}

std::string tile_name_text(std::string_view name)
{
    std::string text;
    for (const char c : name) {
        if (c >= '0' && c <= '9')
            text.push_back(c);
    }
    return text;
}

std::variant<SheetSize, std::string> parse_sheet_size(std::string_view text)
{
    const std::string refused = "--sheet " + shown(text) +
                                ": expected the board's width x height in millimetres, "
                                "as 300x200";
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos)
        return refused;
    const std::optional<double> width = read_side(text.substr(0, cross));
    const std::optional<double> height = read_side(text.substr(cross + 1));
    if (!width || !height)
        return refused;
    for (const double side : { *width, *height }) {
        if (!(side >= min_sheet_side_mm && side <= max_sheet_side_mm))
            return "--sheet " + shown(text) + ": expected each side from " + mm_text(min_sheet_side_mm) + " to " +
                   mm_text(max_sheet_side_mm) + " mm";
    }
    return SheetSize{ *width, *height };
}

double min_sheet_gap_mm(double outline_cutter_mm)
{
    return outline_cutter_mm + 1;
}

double default_sheet_gap_mm(double outline_cutter_mm)
{
    return outline_cutter_mm + 2;
}

std::variant<SheetLayout, SheetRefusal> lay_out_sheet(SheetSize sheet, double gap_mm, double tile_width_mm,
                                                      double tile_height_mm, std::size_t tile_count)
{
    if (!positive(sheet.width_mm) || !positive(sheet.height_mm) || !positive(tile_width_mm) ||
        !positive(tile_height_mm) || !(gap_mm >= 0 && std::isfinite(gap_mm)))
        return SheetRefusal{ "the board, the tile and the gap must have positive finite sizes", {}, 0 };
    const double pitch_x = tile_width_mm + gap_mm;
    const double pitch_y = tile_height_mm + gap_mm;
    const std::size_t columns = pitches_in(sheet.width_mm, gap_mm, pitch_x, std::max<std::size_t>(tile_count, 1));
    const std::size_t rows_held = pitches_in(sheet.height_mm, gap_mm, pitch_y, std::max<std::size_t>(tile_count, 1));
    const std::size_t rows_needed = columns == 0 ? 0 : (tile_count + columns - 1) / columns;
    if (tile_count == 0 || (columns > 0 && rows_needed <= rows_held)) {
        SheetLayout layout{ sheet, gap_mm, tile_width_mm, tile_height_mm, columns, rows_needed, {} };
        layout.corners.reserve(tile_count);
        for (std::size_t k = 0; k < tile_count; ++k) {
            const std::size_t whole_rows = k / columns; // the row, counted whole
            const auto column = static_cast<double>(k % columns);
            const auto row = static_cast<double>(whole_rows);
            layout.corners.push_back(DesignPoint{ gap_mm + column * pitch_x, gap_mm + row * pitch_y });
        }
        return layout;
    }

    // The arrangement the width gives; where it holds no column, the
    // squarest board (the smallest longer side, then the smallest area).
    std::size_t arranged = std::min(columns, tile_count);
    if (arranged == 0) {
        arranged = 1;
        SheetSize best = board_of(1, tile_count, gap_mm, pitch_x, pitch_y);
        for (std::size_t n = 2; n <= tile_count; ++n) {
            const SheetSize board = board_of(n, tile_count, gap_mm, pitch_x, pitch_y);
            const double longer = std::max(board.width_mm, board.height_mm);
            const double best_longer = std::max(best.width_mm, best.height_mm);
            if (longer < best_longer ||
                (longer == best_longer && board.width_mm * board.height_mm < best.width_mm * best.height_mm)) {
                best = board;
                arranged = n;
            }
        }
    }
    SheetRefusal refusal;
    refusal.smallest = board_of(arranged, tile_count, gap_mm, pitch_x, pitch_y);
    refusal.fitting = std::min(columns * rows_held, tile_count);
    refusal.message = std::to_string(tile_count) + " tiles of " + mm_text(tile_width_mm) + " x " +
                      mm_text(tile_height_mm) + " mm do not fit on the " + mm_text(sheet.width_mm) + " x " +
                      mm_text(sheet.height_mm) + " mm board at a " + mm_text(gap_mm) + " mm gap (" +
                      std::to_string(refusal.fitting) + " fit): in " + std::to_string(arranged) +
                      (arranged == 1 ? " column" : " columns") + " they need a board of " +
                      mm_text(refusal.smallest.width_mm) + " x " + mm_text(refusal.smallest.height_mm) + " mm";
    return refusal;
}

std::vector<TileTab> tile_tabs(double width_mm, double height_mm, int count, double tab_width_mm)
{
    std::vector<TileTab> tabs;
    if (count <= 0)
        return tabs;
    count = std::min(count, max_tabs);
    const bool standing = height_mm >= width_mm;
    const double side_length = standing ? height_mm : width_mm;
    const int first = (count + 1) / 2;
    const OutlineSide sides[2] = { standing ? OutlineSide::left : OutlineSide::bottom,
                                   standing ? OutlineSide::right : OutlineSide::top };
    for (int s = 0; s < 2; ++s) {
        const int on_side = s == 0 ? first : count - first;
        for (int j = 0; j < on_side; ++j)
            tabs.push_back(TileTab{ sides[s], side_length * (j + 0.5) / on_side, tab_width_mm });
    }
    return tabs;
}

std::optional<std::string> tab_refusal(double width_mm, double height_mm, int count, double tab_width_mm,
                                       double cutter_mm)
{
    if (count <= 0)
        return std::nullopt;
    const double side_length = std::max(width_mm, height_mm);
    const int on_side = (std::min(count, max_tabs) + 1) / 2;
    const double taken = tab_width_mm + cutter_mm + min_cut_between_tabs_mm;
    if (side_length / on_side >= taken)
        return std::nullopt;
    return std::to_string(on_side) + (on_side == 1 ? " tab" : " tabs") + " of " + mm_text(tab_width_mm) +
           " mm do not fit on the tile's " + mm_text(side_length) + " mm side with a " + mm_text(cutter_mm) +
           " mm outline cutter: each takes " + mm_text(taken) + " mm of it (the tab, the cutter and 1 mm of cut)";
}

SheetRect tab_footprint(const TileTab& tab, DesignPoint tile_corner, double tile_width_mm, double tile_height_mm,
                        double cutter_mm)
{
    const double x0 = tile_corner.x_mm;
    const double y0 = tile_corner.y_mm;
    const double half = tab.width_mm / 2;
    switch (tab.side) {
    case OutlineSide::left:
        return SheetRect{ x0 - cutter_mm, y0 + tab.centre_mm - half, cutter_mm, tab.width_mm };
    case OutlineSide::right:
        return SheetRect{ x0 + tile_width_mm, y0 + tab.centre_mm - half, cutter_mm, tab.width_mm };
    case OutlineSide::bottom:
        return SheetRect{ x0 + tab.centre_mm - half, y0 - cutter_mm, tab.width_mm, cutter_mm };
    case OutlineSide::top:
        return SheetRect{ x0 + tab.centre_mm - half, y0 + tile_height_mm, tab.width_mm, cutter_mm };
    }
    return SheetRect{};
}

} // namespace domino
