// The export commands: "m" writes the tile that is set up as its two files,
// "s" writes the 28 tiles of the double-six set. Both refuse, before writing
// anything, a picture the files cannot hold or that would take too long to
// plot. Each tile is exported from its tile frame, built once. Calls the
// drawing of geometry/, the settings file and the number format of params/,
// and the console's text.
#include "export/export.h"

#include "base/interruption.h"
#include "base/numeric.h"
#include "base/text_files.h"
#include "export/dxf_file.h"
#include "export/gcode_file.h"
#include "export/svg_file.h"
#include "export/true_picture.h"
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

void print_line_at(Console& console, int row, int column, const std::string& text)
{
    console.screen.move_cursor(row, column);
    console.screen.set_text_colour(message_colour);
    console.screen.print_text(text, true);
}

// The window's line for every reason, and the reason to the observer.
void show_refusal(Console& console, ExportObserver* observer, const Refusal& refusal)
{
    print_line_at(console, message_row, 1, std::string(refusal_message));
    if (observer != nullptr)
        observer->export_refused(refusal);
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

// The files of one export while it draws: on every way out (a FileError
// or a close of the window included) any file still open is closed without
// reporting.
class ExportSession {
public:
    explicit ExportSession(ExportFiles& files)
        : m_files(files)
    {
    }
    ~ExportSession() { m_files.abandon(); }
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

private:
    ExportFiles& m_files;
};

// Writes the collected SVG whole, or nothing when it would be too large.
// Returns whether it was written.
bool write_svg(const std::string& name, SvgToolPaths& paths)
{
    if (paths.too_large())
        return false;
    const interrupt_cleanup::PendingFile pending(name); // an interrupt names it from here on
    const std::string document = paths.take_document();
    // A failure is named after `name` by the replace itself.
    replace_file_atomically(name, document);
    return true;
}

// One tile's export from its frame: the guard, the files, the clean preview.
ExportOutcome export_frame(ExportContext& context, const TileFrame& frame)
{
    Console& console = context.console;
    const WorkingValues& working = frame.drawn.working;
    GeometryState& geometry = context.geometry;
    const ExportNames& names = frame.names;
    ExportFiles& files = context.exports.files;

    // The preview is drawn at the frame's scale, the steps clipped to its picture.
    geometry.scale = frame.scale;
    const TileInputs inputs = tile_inputs(frame, context.params.pip_patterns);
    const std::variant<ExportPlan, Refusal> planned = plan_export(inputs, geometry, frame.bitmap_size);
    if (const Refusal* refusal = std::get_if<Refusal>(&planned)) {
        show_refusal(console, context.exports.observer, *refusal);
        return ExportOutcome::refused;
    }
    const ExportPlan* plan = &std::get<ExportPlan>(planned);
    const BitmapSize& picture = *frame.bitmap_size;

    const ExportOptions& options = context.exports.options;
    BmpLayout one_bit = plan->one_bit;
    BmpLayout element = plan->element;
    if (options.true_resolution) {
        one_bit.resolution_px_per_m = true_resolution_px_per_m(working.tool_diameter_mm);
        element.resolution_px_per_m = one_bit.resolution_px_per_m;
    }
    std::optional<SvgToolPaths> svg;
    // A picture of no pixel has nothing for the paths to lie over: no SVG.
    const bool svg_empty = options.svg && true_picture(working, one_bit).empty();
    if (options.svg && !svg_empty)
        svg.emplace(true_picture(working, one_bit), options.svg_max_bytes);
    // --gcode: the runs are recorded while the tile is drawn, the program is
    // written after the other files.
    std::optional<GcodeExport> gcode;
    const bool gcode_empty = options.gcode && true_picture(working, one_bit).empty();
    if (options.gcode && !gcode_empty)
        gcode.emplace(options, names, working, one_bit);

    print_line_at(console, message_row, 1, "MENTES  " + names.one_bit_name + "," + names.element_name);
    ExportObserver* observer = context.exports.observer;
    if (observer != nullptr)
        observer->tile_started(names, plan->points);
    {
        ExportSession session{ files };
        // The window's pace and the observer, for this tile only: handed to
        // the files as they are opened and closed, and to the drawing through
        // the paced target just in front of them.
        ExportPacer pacer{ console, observer };
        files.open(BmpPair{ names.element_name, element, names.one_bit_name, one_bit, is_lying(working.orientation) },
                   context.palette, pacer);
        PacedPlotTarget paced{ files, pacer };
        // Without the SVG and the G-code the steps go through the pace
        // straight to the files.
        std::optional<SvgPlotTee> tee;
        PlotTarget* target = &paced;
        if (svg)
            target = &tee.emplace(paced, *svg);
        if (gcode)
            target = &gcode->tee(*target);
        draw_tile(console.screen, inputs, geometry, picture, *target);
        files.close_both(pacer);
    }
    if (observer != nullptr) {
        observer->tile_progress(plan->points);
        observer->file_written(names.element_name);
        observer->file_written(names.one_bit_name);
    }
    bool svg_skipped = false;
    if (svg) {
        const std::string svg_name = svg_name_for(names.one_bit_name);
        svg_skipped = !write_svg(svg_name, *svg);
        if (svg_skipped)
            leave_out(observer, svg_name, svg_skipped_reason);
        else if (observer != nullptr)
            observer->file_written(svg_name);
    }
    if (svg_empty)
        leave_out(observer, svg_name_for(names.one_bit_name), svg_empty_reason);
    const bool gcode_skipped = gcode && !gcode->write(observer);
    if (gcode_empty)
        leave_out(observer, gcode_name_for(names.one_bit_name, options.gcode_settings.dialect), no_pixel_reason);
    // A clean preview, without the message and the marks of the steps.
    clear_preview(console.screen);
    draw_tile(console.screen, inputs, geometry);
    if (svg_skipped)
        print_line_at(console, message_row, 1, std::string(svg_skipped_message));
    if (gcode_skipped)
        print_line_at(console, message_row, 1,
                      std::string(svg_skipped ? gcode_and_svg_skipped_message : gcode_skipped_message));
    if (options.dxf) {
        // Last, whole or left out with a line (below the SVG's or the G-code's,
        // if that is left out too); its passes are drawn once more, off screen.
        const std::string dxf_name = dxf_name_for(names.one_bit_name);
        const DxfOutcome dxf = export_dxf(dxf_name, dxf_picture(working, one_bit), options.dxf_max_bytes, inputs,
                                          geometry, picture, console);
        if (observer != nullptr && dxf == DxfOutcome::written)
            observer->file_written(dxf_name);
        else if (dxf != DxfOutcome::written)
            leave_out(observer, dxf_name, dxf_left_out_reason(dxf));
        if (dxf != DxfOutcome::written)
            print_line_at(console, message_row + (svg_skipped || gcode_skipped ? 1 : 0), 1,
                          std::string(dxf_left_out_message(dxf)));
    }
    return ExportOutcome::written;
}

} // namespace

std::variant<ExportPlan, Refusal> plan_export(const TileInputs& inputs, const GeometryState& geometry,
                                              const std::optional<BitmapSize>& size)
{
    if (!size)
        return Refusal{ RefusalReason::no_size };
    const std::optional<BmpLayout> one_bit = one_bit_layout(*size, inputs.working.orientation);
    const std::optional<BmpLayout> element = element_layout(*size, inputs.working.orientation);
    if (!one_bit || !element)
        return Refusal{ RefusalReason::format_limit, *size };
    const std::uint64_t points = count_export_points(inputs, geometry, *size, max_export_points);
    if (points > max_export_points)
        return Refusal{ RefusalReason::too_many_points, *size };
    return ExportPlan{ *one_bit, *element, points };
}

ExportOutcome export_tile(ExportContext& context)
{
    // The frame is built here from the values about to be drawn, not taken
    // from the last status screen or redraw, which may predate them (no
    // redraw has run yet on the first pass after a start).
    return export_frame(context, build_tile_frame(context.params.working));
}

ExportOutcome export_tile_set(ExportContext& context, const std::function<void(const TileFrame&)>& show_status_screen)
{
    Console& console = context.console;
    ParameterState& params = context.params;
    GeometryState& geometry = context.geometry;
    const std::size_t tile_count = tiles_in(params.tile_list);

    // Every tile is checked before anything is written, the settings
    // included. The pip counts change neither the scale nor the picture, so
    // all 28 are checked with one frame, as each tile's export lays it out.
    const TileFrame frame = build_tile_frame(params.working);
    geometry.scale = frame.scale;
    for (std::size_t tile = 0; tile < tile_count; ++tile) {
        WorkingValues trial = frame.drawn.working;
        set_tile_pips(trial, params.tile_list, tile);
        const TileInputs inputs{ trial, params.pip_patterns, frame.drawn.width_hundredth_mm };
        const std::variant<ExportPlan, Refusal> planned = plan_export(inputs, geometry, frame.bitmap_size);
        if (const Refusal* refusal = std::get_if<Refusal>(&planned)) {
            show_refusal(console, context.exports.observer, *refusal);
            return ExportOutcome::refused;
        }
    }

    // The values from before the command; the restart that follows reloads them.
    if (context.exports.set_saves_settings)
        save_settings(params);

    for (std::size_t tile = 0; tile < tile_count; ++tile) {
        set_tile_pips(params.working, params.tile_list, tile);
        const TileFrame tile_frame = build_tile_frame(params.working);
        geometry.scale = tile_frame.scale;
        clear_preview(console.screen);
        draw_tile(console.screen, tile_inputs(tile_frame, params.pip_patterns), geometry);
        if (show_status_screen)
            show_status_screen(tile_frame);
        print_line_at(console, progress_row, progress_column,
                      "28 DOMINO mentese! 28/" + format_plain_number(static_cast<float>(tile)));
        if (context.exports.observer != nullptr)
            context.exports.observer->set_tile_started(tile, tile_count);
        export_frame(context, tile_frame);
        console.keep_alive();
        if (console.quit_requested())
            throw ExportCancelled{};
    }
    return ExportOutcome::written;
}

} // namespace domino
