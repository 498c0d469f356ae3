// Start-up, the main loop with its key commands, the preview redraw rule and
// the restart. The restart, Escape and a fatal failure leave deep call chains
// as control exceptions and are caught only in Program::run.
#include "app/program.h"

#include "app/start_up.h"
#include "base/failure.h"
#include "base/numeric.h"
#include "params/drawn_values.h"
#include "params/settings.h"
#include "ui/status_screen.h"

#include <cstdint>
#include <iostream>
#include <new>

namespace domino {

namespace {

void lower_case(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

char upper_case(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    return c;
}

// The row the selection moves to, one up (-1) or down (+1): past the height,
// which follows the width and is never selected, and round from the last row
// to the first and back.
int next_selected_row(int selected_row, int step)
{
    int next = selected_row + step;
    if (next == row::height_mm)
        next = step < 0 ? row::width_mm : row::separator_percent;
    if (next == -1)
        next = PARAM_COUNT - 1;
    if (next == PARAM_COUNT)
        next = 0;
    return next;
}

// Extended keys: the four arrows become the digit keys of the keypad. Because
// the key text was lower-cased first and its scan code is upper-cased here,
// the codes 104, 107, 109 and 112 act as the arrows too.
void map_extended_key(std::string& key_text)
{
    if (key_text.size() != 2)
        return;
    switch (upper_case(key_text[1])) {
    case scan_code::left:
        key_text = "4";
        break;
    case scan_code::right:
        key_text = "6";
        break;
    case scan_code::up:
        key_text = "8";
        break;
    case scan_code::down:
        key_text = "2";
        break;
    default:
        break;
    }
}

} // namespace

Program::Program(Console& console, PaletteGenerator& palette)
    : m_console(console)
    , m_palette(palette)
    , m_state(std::make_unique<ProgramState>())
{
}

int Program::run()
{
    for (;;) {
        try {
            start_up();
            for (;;)
                main_loop_pass();
        } catch (const RestartRequest&) {
            reset_state();
            ++m_restart_count;
        } catch (const ExitRequest& request) {
            return request.status;
        } catch (const ExportCancelled&) {
            // The window was closed during an export, whose unfinished files
            // are gone: the values are saved and the program ends, as after
            // Escape.
            try {
                m_console.screen.clear_screen();
                save_settings(m_state->params);
                return exit_status::ended;
            } catch (const FileError& failure) {
                return report_failure(failure);
            }
        } catch (const FileError& failure) {
            return report_failure(failure);
        } catch (const std::bad_alloc&) {
            // Dropping the state gives back what it held, so the report can be shown.
            reset_state();
            m_console.report_fatal_error(out_of_memory_text);
            return exit_status::failure;
        }
    }
}

int Program::report_failure(const FileError& failure)
{
    reset_state();
    // Also one line outside the window, which a terminal or a log keeps
    // after the window is gone.
    std::cerr << failure_line(failure) << std::endl;
    m_console.report_fatal_error(failure.text);
    return exit_status::failure;
}

void Program::reset_state()
{
    // Destroying the old state closes any bitmap file still open; the palette
    // generator and the console are not part of it.
    m_state = std::make_unique<ProgramState>();
}

void Program::start_up()
{
    ProgramState& s = *m_state;
    s.loop.redraw_requested = true;
    // The command line's values hold for the first start-up that reads the
    // settings file, not after a restart.
    const std::optional<CommandLine> line = m_start_values;
    const StartValues start{ line ? &*line : nullptr, m_export_options, MissingSettings::write_factory_file };
    if (start_program(m_console, s, start) == StartOutcome::restart_first)
        restart_program();
    m_start_values.reset();
}

void Program::main_loop_pass()
{
    const std::uint64_t changes_before = m_console.screen.change_count();
    const int redraws_before = m_redraw_count;
    read_command();
    dispatch_command();
    apply_command();
    LoopState& loop = m_state->loop;
    loop.last_pass_idle =
        loop.key_text.empty() && m_redraw_count == redraws_before && m_console.screen.change_count() == changes_before;
}

void Program::read_command()
{
    LoopState& loop = m_state->loop;
    // A pass that read no key, drew no preview and changed no pixel would only
    // repeat itself: the next one sleeps until a key, a change of Shift or a
    // close. Any other pass is followed at once, so that the status lines
    // catch up after a redraw and typed-ahead keys are read one per pass; so
    // is the first pass after a start, which draws the screen.
    const KeyWait wait = loop.last_pass_idle ? KeyWait::until_event() : KeyWait::no_sleep();
    loop.key_text = m_console.read_key(wait);
    lower_case(loop.key_text);
    map_extended_key(loop.key_text);
    loop.command_text = loop.key_text;
}

void Program::dispatch_command()
{
    ProgramState& s = *m_state;
    LoopState& loop = s.loop;
    const std::string& command = loop.command_text;
    const ParamEntry& selected = s.params.parameter_table[static_cast<std::size_t>(loop.selected_row)];
    if (command == "o") {
        restore_factory_settings(s.params);
        restart_program();
    } else if (command == "4" || command == "-") {
        loop.candidate_value = to_single(double{ selected.value } - double{ selected.step });
        loop.change_requested = true;
    } else if (command == "6" || command == "+") {
        loop.candidate_value = to_single(double{ selected.value } + double{ selected.step });
        loop.change_requested = true;
    } else if (command == "8") {
        loop.selected_row = next_selected_row(loop.selected_row, -1);
    } else if (command == "2") {
        loop.selected_row = next_selected_row(loop.selected_row, +1);
    } else if (command == "m") {
        ExportContext context{ m_console, s.params, s.geometry, s.exports, m_palette };
        export_tile(context);
    } else if (command == "s") {
        ExportContext context{ m_console, s.params, s.geometry, s.exports, m_palette };
        // Between tiles the status screen shows the frame of the tile being written.
        const auto show_tile_status = [this, &s](const TileFrame& tile_frame) {
            show_status_screen(m_console, s.params, s.loop.selected_row, tile_frame);
        };
        if (export_tile_set(context, show_tile_status) == ExportOutcome::written)
            restart_program();
    } else if (command == std::string(1, key_escape)) {
        m_console.screen.clear_screen();
        save_settings(s.params);
        throw ExitRequest{ exit_status::ended };
    }
}

void Program::apply_command()
{
    ProgramState& s = *m_state;
    LoopState& loop = s.loop;
    auto& table = s.params.parameter_table;

    if (loop.change_requested) {
        ParamEntry& entry = table[static_cast<std::size_t>(loop.selected_row)];
        // A change that would leave the limits is refused whole, never clamped;
        // the candidate is already the single that would be stored.
        if (loop.candidate_value <= entry.max && loop.candidate_value >= entry.min) {
            entry.value = loop.candidate_value;
            loop.redraw_requested = true;
        }
    }

    table[row::height_mm].value = drawn_height_mm(table[row::width_mm].value);
    loop.change_requested = false;

    // The names and the picture size on the status screen come from the
    // frame of the working values, which follow the table only in the redraw
    // below: on a pass that changes a value and redraws, they still show the
    // old values' picture beside the new value in the list, and catch up on
    // the next pass (or stay while Shift postpones the redraw). The program's
    // behaviour asks for this lag of one pass; tests pin it.
    show_status();

    // Shift postpones the drawing, the expensive step, so that key repeat can
    // step a value many times; the first pass with Shift up catches up.
    loop.shift_held = m_console.read_shift_state() != 0;
    if ((loop.redraw_requested || loop.shift_was_held) && !loop.shift_held)
        redraw_preview();

    loop.redraw_requested = false;
    loop.shift_was_held = loop.shift_held;
}

void Program::show_status()
{
    ProgramState& s = *m_state;
    show_status_screen(m_console, s.params, s.loop.selected_row, s.frame);
}

void Program::redraw_preview()
{
    ProgramState& s = *m_state;
    clear_preview(m_console.screen);
    // Still the frame of the values before apply_parameters (see apply_command).
    show_status();
    apply_parameters(s.params);
    // The working values now hold the table's, the height twice the width:
    // the frame's drawn values are the working values themselves.
    s.frame = build_tile_frame(s.params.working);
    s.geometry.scale = s.frame.scale;
    draw_tile(m_console.screen, tile_inputs(s.frame, s.params.pip_patterns), s.geometry);
    ++m_redraw_count;
}

void Program::restart_program()
{
    throw RestartRequest{};
}

} // namespace domino
