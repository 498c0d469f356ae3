// The export commands: "m" writes the tile that is set up as its two files,
// "s" writes the 28 tiles of the double-six set. Both refuse, before writing
// anything, a picture the files cannot hold or that would take too long to
// plot. Calls the drawing of geometry/, the settings file and the number
// format of params/, and the console's text.
#include "bitmap/export.h"

#include "base/numeric.h"
#include "params/number_format.h"
#include "params/settings.h"

#include <algorithm>
#include <cmath>

namespace domino {

namespace {

constexpr int message_colour = 4; // red
constexpr int message_row = 3;
constexpr int progress_row = 27;
constexpr int progress_column = 40;
constexpr std::size_t set_tile_count = 28;

// The layouts of both files, once the picture is known to be writable.
struct ExportPlan {
    BmpLayout one_bit{};
    BmpLayout element{};
    std::uint64_t points = 0; // step points to plot
};

// compute_bitmap_size answers 0 x 0 also where the size is not defined: a
// milling head of 0 mm or less, a quotient width / head that is not finite, or
// a size beyond the single range, which only an edited settings file can give.
// Such a tile has no picture to write; only a tile narrower than one head
// (0 mm wide, say) truly has a picture 0 pixels wide, with header-only files.
bool bitmap_size_defined(const WorkingValues& working, const BitmapSize& size)
{
    if (!(working.tool_diameter_mm > 0.0f))
        return false;
    const double quotient = double{ working.width_mm } / double{ working.tool_diameter_mm };
    if (!std::isfinite(quotient))
        return false;
    return size.bitmap_width_px != 0.0f || std::floor(quotient) == 0.0;
}

// The guard of both commands: the picture of `geometry.bitmap_size` must be
// defined, fit the format, and its plotting must stay within reasonable time.
std::optional<ExportPlan> plan_export(const TileInputs& inputs, const GeometryState& geometry)
{
    if (!bitmap_size_defined(inputs.working, geometry.bitmap_size))
        return std::nullopt;
    const std::optional<BmpLayout> one_bit = one_bit_layout(geometry.bitmap_size, inputs.working.orientation);
    const std::optional<BmpLayout> element = element_layout(geometry.bitmap_size, inputs.working.orientation);
    if (!one_bit || !element)
        return std::nullopt;
    const std::uint64_t points = count_export_points(inputs, geometry, max_export_points);
    if (points > max_export_points)
        return std::nullopt;
    return ExportPlan{ *one_bit, *element, points };
}

// The working values as an export draws them: the height twice the width,
// as the main loop keeps it. The working height lags behind on the first pass
// after a start (0 after a first start, the old height after "o", anything
// from an edited file), which would squeeze or cut the tile in its files.
WorkingValues drawn_values(const WorkingValues& working)
{
    WorkingValues drawn = working;
    drawn.height_mm = to_single(double{ working.width_mm } * 2);
    return drawn;
}

// width_mm / 100 as a single, from the working width that is drawn. The main
// loop's copy follows the table instead, and is still 0 when a key typed ahead
// reaches "m" or "s" on the first pass after a start; the pips would then be
// drawn 0 mm wide and the template would miss them.
float width_percent_of(const WorkingValues& working)
{
    return to_single(double{ working.width_mm } / 100);
}

void print_line_at(Console& console, int row, int column, const std::string& text)
{
    console.screen.move_cursor(row, column);
    console.screen.set_text_colour(message_colour);
    console.screen.print_text(text, true);
}

void show_refusal(Console& console)
{
    print_line_at(console, message_row, 1, std::string(refusal_message));
}

// The pip count of one character of the tile list; the list holds digits only.
float pip_count_of(char c)
{
    return (c >= '0' && c <= '9') ? static_cast<float>(c - '0') : 0.0f;
}

// The tile list's count of tiles: 28, fewer only if the list were cut short.
std::size_t tiles_in(const std::string& tile_list)
{
    return std::min(set_tile_count, tile_list.size() / 2);
}

void set_tile_pips(WorkingValues& working, const std::string& tile_list, std::size_t tile)
{
    working.upper_pips = pip_count_of(tile_list[2 * tile]);
    working.lower_pips = pip_count_of(tile_list[2 * tile + 1]);
}

// Keeps the plot switched on only while the files are open: on every way out
// (a FileError included) the flag, the target and the window's keep-alive are
// cleared and any file still open is closed without reporting.
class ExportSession {
public:
    ExportSession(GeometryState& geometry, ExportFiles& files)
        : m_geometry(geometry)
        , m_files(files)
    {
    }
    ~ExportSession()
    {
        m_geometry.export_active = false;
        m_geometry.plot_target = nullptr;
        m_files.set_keep_alive_console(nullptr);
        m_files.set_progress_observer(nullptr);
        m_files.abandon();
    }
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    void start_plotting(Console& console, ExportObserver* observer)
    {
        m_files.set_keep_alive_console(&console);
        m_files.set_progress_observer(observer);
        m_geometry.plot_target = &m_files;
        m_geometry.export_active = true;
    }

private:
    GeometryState& m_geometry;
    ExportFiles& m_files;
};

} // namespace

ExportOutcome export_tile(ExportContext& context)
{
    Console& console = context.console;
    const WorkingValues working = drawn_values(context.params.working);
    GeometryState& geometry = context.geometry;
    ExportNames& names = context.exports.names;
    ExportFiles& files = context.exports.files;

    // The names and the size are built here from the values about to be
    // drawn, not taken from the last status screen, which may predate them.
    // The preview scale is what the last redraw computed from the same
    // working values, unless no redraw has run yet since the start.
    build_export_names(working, names, geometry.bitmap_size);
    compute_preview_scale(working, geometry.scale);
    const TileInputs inputs{ working, context.params.pip_patterns, width_percent_of(working) };
    const std::optional<ExportPlan> plan = plan_export(inputs, geometry);
    if (!plan) {
        show_refusal(console);
        return ExportOutcome::refused;
    }

    print_line_at(console, message_row, 1, "MENTES  " + names.one_bit_name + "," + names.element_name);
    ExportObserver* observer = context.exports.observer;
    if (observer != nullptr)
        observer->tile_started(names, plan->points);
    {
        ExportSession session{ geometry, files };
        files.create_element_file(names.element_name, plan->element, context.palette);
        files.create_one_bit_file(names.one_bit_name, plan->one_bit, working.orientation);
        session.start_plotting(console, observer);
        draw_tile(console, inputs, geometry);
        files.close_both();
    }
    if (observer != nullptr) {
        observer->file_written(names.element_name);
        observer->file_written(names.one_bit_name);
    }
    // A clean preview, without the message and the marks of the steps.
    clear_preview(console);
    draw_tile(console, inputs, geometry);
    return ExportOutcome::written;
}

ExportOutcome export_tile_set(ExportContext& context, const std::function<void()>& show_status_screen)
{
    Console& console = context.console;
    ParameterState& params = context.params;
    const std::size_t tile_count = tiles_in(params.tile_list);

    // Every tile is checked before anything is written, the settings included.
    for (std::size_t tile = 0; tile < tile_count; ++tile) {
        WorkingValues trial = drawn_values(params.working);
        set_tile_pips(trial, params.tile_list, tile);
        GeometryState trial_geometry = context.geometry;
        trial_geometry.plot_target = nullptr;
        compute_bitmap_size(trial, trial_geometry.bitmap_size);
        // As export_tile will: no redraw may have computed a scale yet.
        compute_preview_scale(trial, trial_geometry.scale);
        const TileInputs inputs{ trial, params.pip_patterns, width_percent_of(trial) };
        if (!plan_export(inputs, trial_geometry)) {
            show_refusal(console);
            return ExportOutcome::refused;
        }
    }

    // The values from before the command; the restart that follows reloads them.
    if (context.exports.set_saves_settings)
        save_settings(params);

    for (std::size_t tile = 0; tile < tile_count; ++tile) {
        set_tile_pips(params.working, params.tile_list, tile);
        const WorkingValues drawn = drawn_values(params.working);
        const TileInputs inputs{ drawn, params.pip_patterns, width_percent_of(drawn) };
        compute_preview_scale(drawn, context.geometry.scale);
        clear_preview(console);
        draw_tile(console, inputs, context.geometry);
        if (show_status_screen)
            show_status_screen();
        print_line_at(console, progress_row, progress_column,
                      "28 DOMINO mentese! 28/" + format_plain_number(static_cast<float>(tile)));
        if (context.exports.observer != nullptr)
            context.exports.observer->set_tile_started(tile, tile_count);
        export_tile(context);
        console.keep_alive();
    }
    return ExportOutcome::written;
}

} // namespace domino
