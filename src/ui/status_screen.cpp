// The status screen: the parameter list with its highlighted row, the further
// data about the files an export would write, the key legend, the layout
// banner with its small icon, and the title line. It only prints over what is
// on the screen; the preview area is cleared elsewhere. Changes nothing but
// the screen: the names and the picture size come from the tile frame it is
// given. Calls the console's text and drawing services and the number formats.
#include "ui/status_screen.h"

#include "base/numeric.h"
#include "console/utf8.h"
#include "params/number_format.h"

#include <cstddef>
#include <string>

namespace domino {

namespace {

// The panel hangs on PARAM_COUNT: the list fills rows 2 to PARAM_COUNT + 1 and
// every row below it is PARAM_COUNT plus a fixed offset.
constexpr int heading_row = 1;
constexpr int first_parameter_row = 2;
constexpr int further_data_row = PARAM_COUNT + 3;
constexpr int directory_row = PARAM_COUNT + 4;
constexpr int one_bit_name_row = PARAM_COUNT + 5;
constexpr int element_name_row = PARAM_COUNT + 6;
constexpr int pixel_size_row = PARAM_COUNT + 7;
constexpr int legend_row = PARAM_COUNT + 9;
constexpr int banner_row = 1;
constexpr int title_row = 29;

constexpr int panel_column = 40;
constexpr int value_column = 67;
constexpr int banner_column = 1;
constexpr int title_column = 1;

// Lines that can shrink are blanked up to here. Column 80 stays untouched: a
// cursor standing in column 80 does not tell whether the text just filled it.
constexpr int last_blanked_column = 79;

constexpr int heading_colour = 15;
constexpr int text_colour = 7;
constexpr int selected_colour = 14;
constexpr int key_colour = 14;
constexpr int icon_colour = 4;

// How many characters of the current directory the panel has room for.
constexpr std::size_t directory_characters = 21;

struct LegendLine {
    std::string_view key;
    std::string_view text;
};

// The "-M-" line names the tile and is printed on its own, before these.
constexpr LegendLine fixed_legend[] = {
    { "-S- ", "28db bmp-domino mentese (szabvany)" },
    { "-ESC- ", "kilepes" },
    { "-NYILAK- ", "DOMINO -parameterek navigalas" },
    { "-SHIFT+NYILAK- ", "gyors allitas, nincs rajz" },
    { "-O- ", "eredeti beallitasok" },
};

// The bytes of the character that starts at `position`, as the console shows
// text.
std::size_t cell_bytes(std::string_view text, std::size_t position)
{
    return decode_character(text, position).byte_count;
}

// Prints text at the cursor, blanks the rest of its row up to
// last_blanked_column so that no tail of a longer earlier text stays, and ends
// the line. A text that already runs past that column is left to the
// console's wrap rule and gets no blanks.
void print_blanked_line(Screen& screen, std::string_view text)
{
    static const std::string blanks(static_cast<std::size_t>(text_columns), ' ');
    const int row = screen.cursor_row();
    screen.print_text(text, false);
    const int column = screen.cursor_column();
    if (screen.cursor_row() == row && column <= last_blanked_column) {
        // The cursor column lies between 0 and last_blanked_column here.
        const std::size_t count = static_cast<std::size_t>(last_blanked_column) + 1 - static_cast<std::size_t>(column);
        screen.print_text(std::string_view(blanks).substr(0, count), false);
    }
    screen.print_text("", true);
}

void print_at(Screen& screen, int row, int column, std::string_view text, bool line_end)
{
    screen.move_cursor(row, column);
    screen.print_text(text, line_end);
}

void show_parameter_list(Screen& screen, const ParameterState& params, int selected_row)
{
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const ParamEntry& entry = params.parameter_table[static_cast<std::size_t>(i)];
        screen.set_text_colour(i == selected_row ? selected_colour : text_colour);
        print_at(screen, first_parameter_row + i, panel_column, entry.name, true);
        screen.move_cursor(first_parameter_row + i, value_column);
        print_blanked_line(screen, ": " + format_field(entry.value) + "  ");
    }
}

void show_further_data(Console& console, const ExportNames& names, const BitmapSize& size)
{
    Screen& screen = console.screen;
    screen.set_text_colour(heading_colour);
    print_at(screen, further_data_row, panel_column, "----- tovabbi adat -----", true);

    screen.set_text_colour(text_colour);
    const std::string directory = console.current_directory();
    screen.move_cursor(directory_row, panel_column);
    print_blanked_line(screen,
                       std::string("BMP file helye  :").append(last_characters(directory, directory_characters)));
    screen.move_cursor(one_bit_name_row, panel_column);
    print_blanked_line(screen, "BMP-1 (FF)      :" + names.one_bit_name);
    screen.move_cursor(element_name_row, panel_column);
    print_blanked_line(screen, "BMP-4 (optimal) :" + names.element_name);
    screen.move_cursor(pixel_size_row, panel_column);
    print_blanked_line(screen, "BMP pix meret   :" + format_plain_number(size.bitmap_width_px) + "x" +
                                   format_plain_number(size.bitmap_height_px));
}

void print_legend_line(Screen& screen, int row, std::string_view key, std::string_view text)
{
    screen.set_text_colour(key_colour);
    print_at(screen, row, panel_column, key, false);
    screen.set_text_colour(text_colour);
    screen.print_text(text, true);
}

void show_legend(Screen& screen, const ExportNames& names)
{
    screen.set_text_colour(heading_colour);
    print_at(screen, legend_row, panel_column, "----- lehetosegek ------", true);
    int row = legend_row + 1;
    print_legend_line(screen, row++, "-M- ", "1db bmp-domino mentese (" + names.legend_name + ")");
    for (const LegendLine& line : fixed_legend)
        print_legend_line(screen, row++, line.key, line.text);
}

void show_banner(Screen& screen, float orientation)
{
    screen.set_text_colour(text_colour);
    screen.move_cursor(banner_row, banner_column);
    // Not is_lying: the banner names a layout only for the two stored values
    // and shows none for any other value a hand-edited file may hold.
    if (orientation == static_cast<float>(Orientation::lying)) {
        screen.print_text("FEKVO elrendezesu", true);
        draw_orientation_icon(screen);
    } else if (orientation == static_cast<float>(Orientation::standing)) {
        screen.print_text("ALLO elrendezesu ", true);
    }
}

} // namespace

std::string_view last_characters(std::string_view utf8_text, std::size_t count)
{
    std::size_t total = 0;
    for (std::size_t position = 0; position < utf8_text.size(); position += cell_bytes(utf8_text, position))
        ++total;
    if (total <= count)
        return utf8_text;
    std::size_t start = 0;
    for (std::size_t skipped = 0; skipped < total - count; ++skipped)
        start += cell_bytes(utf8_text, start);
    return utf8_text.substr(start);
}

void draw_orientation_icon(Screen& screen)
{
    constexpr double centre_x = 50;
    constexpr double centre_y = 50;
    constexpr double r = 30;
    constexpr double degree = degree_single;
    screen.draw_arc(centre_x, centre_y, r, 70 * degree, 180 * degree, icon_colour);
    // A downward arrow head below the arc's left end.
    const double tip_x = centre_x - r;
    const double tip_y = centre_y - r / 4 + r / 2;
    screen.draw_line(centre_x - r / 2, centre_y - r / 4, tip_x, tip_y, icon_colour);
    screen.draw_line(centre_x - 3 * r / 2, centre_y - r / 4, tip_x, tip_y, icon_colour);
}

void show_status_screen(Console& console, const ParameterState& params, int selected_row, const TileFrame& frame)
{
    Screen& screen = console.screen;

    screen.set_text_colour(heading_colour);
    print_at(screen, heading_row, panel_column, "----- parameterek ------", true);

    show_parameter_list(screen, params, selected_row);
    show_further_data(console, frame.names, frame.shown_size());
    show_legend(screen, frame.names);
    show_banner(screen, params.parameter_table[row::orientation].value);

    // No line end: on row 29 it would scroll the whole screen up.
    screen.set_text_colour(text_colour);
    print_at(screen, title_row, title_column, program_title, false);
}

} // namespace domino
