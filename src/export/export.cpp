// The export commands: "m" writes the tile that is set up as its files (the
// BMP pair, and the SVG, the G-code program and the DXF when asked for), "s"
// the 28 tiles of the double-six set. Both refuse, before writing anything,
// a picture the files cannot hold or that would take too long to plot. Each
// tile is exported from its tile frame, built once: the plan, the picture of
// the files, the tile drawn once into the one record, then every writer in
// its order. Calls the drawing of geometry/, the settings file and the number
// format of params/, and the console's text.
#include "export/export.h"

#include "base/interruption.h"
#include "export/sheet_set.h"
#include "export/sheet_svg.h"
#include "geometry/tile_design.h"
#include "params/number_format.h"
#include "params/settings.h"
#include "toolpath/pockets.h"
#include "writers/dxf_file.h"
#include "writers/file_picture.h"
#include "writers/file_writer.h"
#include "writers/gcode_writer.h"
#include "writers/outline_program.h"
#include "writers/set_pockets_program.h"
#include "writers/sheet_dxf.h"
#include "writers/svg_file.h"
#include "writers/whole_file.h"

#include <algorithm>
#include <array>
#include <vector>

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
    std::string_view line = refusal_message;
    if (refusal.reason == RefusalReason::cutter_too_wide)
        line = cutter_refusal_message;
    else if (refusal.reason == RefusalReason::sheet)
        line = sheet_refusal_message;
    print_line_at(console, message_row, 1, std::string(line));
    if (observer != nullptr)
        observer->export_refused(refusal);
}

// The tile's design, standing, at the depths of the G-code settings.
TileDesign gcode_design(const TileInputs& inputs, const GcodeSettings& settings)
{
    return tile_design(inputs, DesignDepths{ settings.depth_mm, settings.separator_depth_mm });
}

// The refusal of a G-code program whose pockets the cutter cannot mill,
// before any file; nothing without pockets.
std::optional<Refusal> cutter_refusal(const TileInputs& inputs, const ExportOptions& options)
{
    if (!options.gcode || options.gcode_settings.toolpath != GcodeToolpath::pockets)
        return std::nullopt;
    const GcodeSettings usable =
        usable_gcode_settings(options.gcode_settings, head_diameter_mm(inputs.working.tool_diameter_mm));
    if (std::optional<std::string> text =
            pocket_refusal(gcode_design(inputs, options.gcode_settings), usable.cutter_mm))
        return Refusal{ RefusalReason::cutter_too_wide, {}, std::move(*text) };
    return std::nullopt;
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

// Two left-out files whose lines share one row: the second line replaces
// the first with one that names both.
struct SharedLine {
    std::string_view first;
    std::string_view second;
    std::string_view both;
};
constexpr std::array<SharedLine, 1> shared_lines = { {
    { svg_skipped_message, gcode_skipped_message, gcode_and_svg_skipped_message },
} };

// The window's lines of the files left out, one row each from message_row
// down, in the order of the list.
class WindowLines {
public:
    void note(std::string_view message)
    {
        if (message.empty())
            return;
        for (const SharedLine& shared : shared_lines) {
            if (!m_lines.empty() && m_lines.back() == shared.first && message == shared.second) {
                m_lines.back() = shared.both;
                return;
            }
        }
        m_lines.push_back(message);
    }
    void show(Console& console) const
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            print_line_at(console, message_row + static_cast<int>(i), 1, std::string(m_lines[i]));
    }

private:
    std::vector<std::string_view> m_lines;
};

// One writer of the list: rendered, written whole through the pace (its
// flush on the pacer's worker), the observer told; or left out with its
// reason and its line.
template <typename Writer>
void run_writer(bool wanted, const typename Writer::Options& options, const WriterInput& input, ExportPacer& pacer,
                ExportObserver* observer, WindowLines& lines)
{
    if (!wanted)
        return;
    const std::string& name = Writer::name(input.picture);
    const interrupt_cleanup::PendingFile pending(name); // an interrupt names it from here on
    const Rendered rendered = Writer::render(input, options);
    if (const Skipped* skipped = std::get_if<Skipped>(&rendered)) {
        leave_out(observer, name, skipped->reason);
        lines.note(skipped->message);
        return;
    }
    write_whole_file(name, std::get<RenderedFile>(rendered).text(), pacer);
    if (observer != nullptr)
        observer->file_written(name);
}

// The layouts of the pair as the options want their headers.
BmpPair bmp_pair_of(const ExportPlan& plan, const FilePicture& picture, const ExportOptions& options)
{
    BmpPair pair{ picture.names.element, plan.element, picture.names.one_bit, plan.one_bit, picture.lying };
    if (options.true_resolution) {
        pair.one_bit.resolution_px_per_m = true_resolution_px_per_m(picture.drawn.tool_diameter_mm);
        pair.element.resolution_px_per_m = pair.one_bit.resolution_px_per_m;
    }
    return pair;
}

// The tile drawn once into the pair's record, then the pair written band by
// band. On every way out (a FileError or a close of the window included)
// any file still open is closed without reporting.
void draw_and_write_pair(ExportContext& context, const TileInputs& inputs, const BitmapSize& standing,
                         const BmpPair& pair, ExportPacer& pacer)
{
    ExportFiles& files = context.exports.files;
    ExportSession session{ files };
    const ExportOptions& options = context.exports.options;
    files.keep_passes(options.svg || options.dxf);
    files.open(pair, context.palette, pacer);
    // The pace in front of the one recorder: every step counts for the
    // window's keep-alives before it is recorded.
    PacedPlotTarget paced{ files, pacer };
    draw_tile(context.console.screen, inputs, context.geometry, standing, paced);
    files.close_both(pacer);
}

// One tile's export from its frame: the plan, the tile drawn once, then each
// file in its order, the clean preview and the lines of the files left out.
ExportOutcome export_frame(ExportContext& context, const TileFrame& frame)
{
    Console& console = context.console;
    ExportObserver* observer = context.exports.observer;
    const ExportOptions& options = context.exports.options;

    // The preview is drawn at the frame's scale, the steps clipped to its picture.
    context.geometry.scale = frame.scale;
    const TileInputs inputs = tile_inputs(frame, context.params.pip_patterns);
    const std::variant<ExportPlan, Refusal> planned = plan_export(inputs, context.geometry, frame.bitmap_size);
    if (const Refusal* refusal = std::get_if<Refusal>(&planned)) {
        show_refusal(console, observer, *refusal);
        return ExportOutcome::refused;
    }
    if (const std::optional<Refusal> refusal = cutter_refusal(inputs, options)) {
        show_refusal(console, observer, *refusal);
        return ExportOutcome::refused;
    }
    const ExportPlan& plan = std::get<ExportPlan>(planned);
    const FilePicture picture =
        build_file_picture(frame.drawn.working, plan.one_bit, frame.names.one_bit_name, frame.names.element_name,
                           GcodeWriter::extension(options.gcode_settings.dialect));

    print_line_at(console, message_row, 1, "MENTES  " + picture.names.one_bit + "," + picture.names.element);
    if (observer != nullptr)
        observer->tile_started(frame.names, plan.points);
    // The window's pace and the observer, for this tile only.
    ExportPacer pacer{ console, observer };
    draw_and_write_pair(context, inputs, *frame.bitmap_size, bmp_pair_of(plan, picture, options), pacer);
    if (observer != nullptr) {
        observer->tile_progress(plan.points);
        observer->file_written(picture.names.element);
        observer->file_written(picture.names.one_bit);
    }
    // A clean preview, without the message and the marks of the steps.
    clear_preview(console.screen);
    draw_tile(console.screen, inputs, context.geometry);

    // The writers besides the pair, in their fixed order, each with its own
    // options: left out unless asked for, after the pair and those before it.
    // The tile's design in millimetres at the program's depths, for the
    // writers that draw or mill the tile as designed.
    const DesignDepths depths{ options.gcode_settings.depth_mm, options.gcode_settings.separator_depth_mm };
    const TileDesign design = gcode_design(inputs, options.gcode_settings);
    const WriterInput input{ context.exports.files.record(), picture, design,
                             [&pacer](std::uint64_t columns) { pacer.plotted(columns); } };
    WindowLines lines;
    run_writer<SvgWriter>(options.svg, { options.svg_max_bytes }, input, pacer, observer, lines);
    run_writer<GcodeWriter>(options.gcode, { options.gcode_settings, options.gcode_max_bytes }, input, pacer, observer,
                            lines);
    run_writer<DxfWriter>(options.dxf, { options.dxf_max_bytes, depths }, input, pacer, observer, lines);
    lines.show(console);
    return ExportOutcome::written;
}

// One file of the board written whole and told to the observer, or left
// out (its earlier namesake removed) when it came out too large.
void write_board_file(const std::string& name, bool too_large, std::string_view text, ExportPacer& pacer,
                      ExportObserver* observer)
{
    const interrupt_cleanup::PendingFile pending(name);
    if (too_large) {
        leave_out(observer, name, "not written, the program would be too large");
        return;
    }
    write_whole_file(name, text, pacer);
    if (observer != nullptr)
        observer->file_written(name);
}

// The board's files of a planned set: the pockets program, the outline
// program, the picture of the board and, with --dxf, its DXF, in that order.
void write_board_files(ExportContext& context, const SheetPlan& plan, const SheetOptions& sheet,
                       const GcodeSettings& usable)
{
    ExportPacer pacer{ context.console, context.exports.observer };
    ExportObserver* observer = context.exports.observer;
    std::vector<std::string> names;
    std::vector<TileDesign> designs;
    for (const SheetTile& tile : plan.tiles) {
        names.push_back(tile.name);
        designs.push_back(tile.design);
    }
    const std::uint64_t max_bytes = context.exports.options.gcode_max_bytes;
    const SetPocketsProgram pockets = make_set_pockets_program(plan.layout, names, designs, usable, max_bytes);
    write_board_file(set_pockets_program_name(usable.dialect), pockets.too_large, pockets.text, pacer, observer);
    OutlineSettings outline = board_outline_settings(plan, sheet, usable);
    // The step-down as the user gave it; where not, half the outline cutter
    // (the usable settings hold half the pockets' cutter there).
    outline.step_down_mm = context.exports.options.gcode_settings.step_down_mm;
    const OutlineProgram outlines = make_outline_program(plan.layout, names, outline, usable.dialect, max_bytes);
    write_board_file(outline_program_name(usable.dialect), outlines.too_large, outlines.text, pacer, observer);
    write_board_file(std::string(sheet_svg_name), false,
                     sheet_svg_document(plan.layout, plan.tiles, plan.tabs, plan.outline_cutter_mm), pacer, observer);
    if (context.exports.options.dxf)
        write_board_file(std::string(sheet_dxf_name), false,
                         sheet_dxf_document(plan.layout, names, designs, plan.tabs, plan.outline_cutter_mm,
                                            DesignDepths{ usable.depth_mm, usable.separator_depth_mm }),
                         pacer, observer);
}

} // namespace

std::variant<ExportPlan, Refusal> plan_export(const TileInputs& inputs, const GeometryState& geometry,
                                              const std::optional<BitmapSize>& size)
{
    if (!size)
        return Refusal{ RefusalReason::no_size, {}, {} };
    const std::optional<BmpLayout> one_bit = one_bit_layout(*size, inputs.working.orientation);
    const std::optional<BmpLayout> element = element_layout(*size, inputs.working.orientation);
    if (!one_bit || !element)
        return Refusal{ RefusalReason::format_limit, *size, {} };
    const std::uint64_t points = count_export_points(inputs, geometry, *size, max_export_points);
    if (points > max_export_points)
        return Refusal{ RefusalReason::too_many_points, *size, {} };
    return ExportPlan{ *one_bit, *element, points };
}

ExportOutcome export_tile(ExportContext& context)
{
    // The frame is built here from the values about to be drawn, not taken
    // from the last status screen or redraw, which may predate them (no
    // redraw has run yet on the first pass after a start).
    return export_frame(context, build_tile_frame(context.params.working));
}

namespace {

// Every tile of the set checked before anything is written. The pip counts
// change neither the scale nor the picture, so all 28 are checked with the
// one frame, as each tile's export lays it out.
std::optional<Refusal> set_refusal(ExportContext& context, const TileFrame& frame)
{
    const ParameterState& params = context.params;
    for (std::size_t tile = 0; tile < tiles_in(params.tile_list); ++tile) {
        WorkingValues trial = frame.drawn.working;
        set_tile_pips(trial, params.tile_list, tile);
        const TileInputs inputs{ trial, params.pip_patterns, frame.drawn.width_hundredth_mm };
        std::variant<ExportPlan, Refusal> planned = plan_export(inputs, context.geometry, frame.bitmap_size);
        if (Refusal* refusal = std::get_if<Refusal>(&planned))
            return std::move(*refusal);
        if (std::optional<Refusal> refusal = cutter_refusal(inputs, context.exports.options))
            return refusal;
    }
    return std::nullopt;
}

// The board of --sheet, planned before any file: its plan, or the refusal
// of the board or of a tile's pocket narrower than the cutter.
std::variant<SheetPlan, Refusal> plan_board(ExportContext& context, const SheetOptions& sheet,
                                            const GcodeSettings& usable)
{
    std::variant<SheetPlan, std::string> planned =
        plan_sheet(context.params, sheet, usable.cutter_mm, DesignDepths{ usable.depth_mm, usable.separator_depth_mm });
    if (std::string* refused = std::get_if<std::string>(&planned))
        return Refusal{ RefusalReason::sheet, {}, std::move(*refused) };
    for (const SheetTile& tile : std::get<SheetPlan>(planned).tiles) {
        if (std::optional<std::string> text = pocket_refusal(tile.design, usable.cutter_mm))
            return Refusal{ RefusalReason::cutter_too_wide, {}, std::move(*text) };
    }
    return std::move(std::get<SheetPlan>(planned));
}

} // namespace

ExportOutcome export_tile_set(ExportContext& context, const std::function<void(const TileFrame&)>& show_status_screen)
{
    Console& console = context.console;
    ParameterState& params = context.params;
    GeometryState& geometry = context.geometry;
    const std::size_t tile_count = tiles_in(params.tile_list);

    // Every tile, the settings included, and the board are checked before
    // anything is written.
    const TileFrame frame = build_tile_frame(params.working);
    geometry.scale = frame.scale;
    if (const std::optional<Refusal> refusal = set_refusal(context, frame)) {
        show_refusal(console, context.exports.observer, *refusal);
        return ExportOutcome::refused;
    }
    const ExportOptions& options = context.exports.options;
    const GcodeSettings usable =
        usable_gcode_settings(options.gcode_settings, head_diameter_mm(frame.drawn.working.tool_diameter_mm));
    std::optional<SheetPlan> sheet_plan;
    if (options.sheet) {
        std::variant<SheetPlan, Refusal> planned = plan_board(context, *options.sheet, usable);
        if (const Refusal* refusal = std::get_if<Refusal>(&planned)) {
            show_refusal(console, context.exports.observer, *refusal);
            return ExportOutcome::refused;
        }
        sheet_plan = std::move(std::get<SheetPlan>(planned));
    }

    // The values from before the command; the restart that follows reloads them.
    if (context.exports.set_saves_settings)
        save_settings(params);

    if (sheet_plan) {
        write_board_files(context, *sheet_plan, *options.sheet, usable);
        if (options.sheet->sheet_only)
            return ExportOutcome::written;
    }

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
