// What must hold when the whole program runs on any input: a settings file
// and a sequence of keys, played through the test console in a fresh
// temporary directory. Shared by the whole-program fuzz target (which aborts
// on a broken property and also bounds the time of each main-loop pass) and
// by the regression test that replays every stored input.
//
// An input is the content of "domino.set" up to the first NUL byte (no file
// at all when that part is empty), then one key per byte (see key_of_byte);
// Escape is always played last. The program's own limits are not touched:
// only the target passes over "m" and "s" where the files would be larger
// than max_export_bytes, so that one input stays fast.
#pragma once

#include "app/program.h"
#include "console/scripted_console.h"
#include "export/export.h"
#include "params/number_format.h"
#include "params/settings.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace domino::fuzz {

// Longest settings part and key sequence taken from one input.
constexpr std::size_t max_settings_bytes = 4096;
constexpr std::size_t max_keys = 64;
// Largest picture, in pixels of the standing picture, that one "m" may
// write (its element file is about as many bytes); "s" writes 28 of them.
constexpr double max_export_pixels = 4.0 * 1024 * 1024;

// The keys a byte stands for: its low five bits pick one of these, its top
// bit holds Shift during the pass. Escape is not among them.
inline const std::array<std::string, 32>& key_table()
{
    static const std::array<std::string, 32> keys = {
        extended_key(scan_code::up),
        extended_key(scan_code::down),
        extended_key(scan_code::left),
        extended_key(scan_code::right),
        "2",
        "4",
        "6",
        "8",
        "+",
        "-",
        "m",
        "s",
        "o",
        "M",
        "S",
        "O",
        "", // no key this pass
        "x",
        "5",
        "0",
        std::string(1, key_enter),
        std::string(1, key_backspace),
        std::string(1, key_tab),
        extended_key(scan_code::home),
        extended_key(scan_code::page_down),
        extended_key(scan_code::f1),
        extended_key(104),
        extended_key(112), // folded by case into up and down
        extended_key(107),
        extended_key(109),    // folded into left and right
        std::string(1, '\0'), // a lone NUL, half of an extended key
        "\xc3\xa9",           // a letter of two bytes
    };
    return keys;
}

inline ScriptStep key_of_byte(std::uint8_t byte)
{
    return ScriptStep{ key_table()[byte & 0x1Fu], (byte & 0x80u) != 0 ? 1 : 0 };
}

struct ProgramInput {
    std::optional<std::string> settings; // nothing: no settings file
    std::vector<ScriptStep> keys;        // Escape not included
};

inline ProgramInput split_program_input(std::string_view bytes)
{
    ProgramInput input;
    const std::size_t end = bytes.find('\0');
    const std::string_view settings = bytes.substr(0, std::min(end, max_settings_bytes));
    if (!settings.empty())
        input.settings = std::string(settings);
    if (end != std::string_view::npos) {
        const std::string_view keys = bytes.substr(end + 1, max_keys);
        for (const char c : keys)
            input.keys.push_back(key_of_byte(static_cast<std::uint8_t>(c)));
    }
    return input;
}

// The size of the picture an export of these working values would write, in
// pixels, estimated from the width and the head alone (the picture is one
// pixel per head diameter and twice as high as wide). Nothing when no picture
// of a defined size exists: the program refuses such an export at once.
inline std::optional<double> export_pixels(const WorkingValues& working)
{
    const double quotient = double{ working.width_mm } / double{ working.tool_diameter_mm };
    if (!(working.tool_diameter_mm > 0.0f) || !std::isfinite(quotient))
        return std::nullopt;
    const double width_px = std::floor(std::fabs(quotient)) + 1;
    return width_px * (2 * width_px);
}

inline bool export_too_large(const ScriptStep& step, const WorkingValues& working)
{
    const std::optional<double> pixels = export_pixels(working);
    if (!pixels)
        return false;
    if (step.key == "m" || step.key == "M")
        return *pixels > max_export_pixels;
    if (step.key == "s" || step.key == "S")
        return *pixels * 28 > max_export_pixels;
    return false;
}

inline std::uint32_t little_endian(const std::string& bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// A BMP file is whole: its size is the one its header gives, and the header's
// fields agree with each other (a bottom-up picture without compression, one
// or eight bits per pixel with the palette that goes with them, rows padded to
// four bytes, the pixels right after the palette and up to the end).
inline std::string check_bmp_file(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return name + ": no size";
    constexpr std::size_t header_bytes = 54;
    std::string header(header_bytes, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.read(header.data(), static_cast<std::streamsize>(header.size())))
            return name + ": shorter than its header (" + std::to_string(size) + " bytes)";
    }
    const auto field = [&](std::size_t at, std::size_t width) { return little_endian(header, at, width); };
    if (header[0] != 'B' || header[1] != 'M')
        return name + ": no BMP signature";
    if (field(2, 4) != size)
        return name + ": header says " + std::to_string(field(2, 4)) + " bytes, file has " + std::to_string(size);
    const std::uint32_t width_px = field(18, 4);
    const std::uint32_t height_px = field(22, 4);
    const std::uint32_t bits = field(28, 2);
    if (field(6, 4) != 0 || field(14, 4) != 40 || field(26, 2) != 1 || field(30, 4) != 0)
        return name + ": reserved, header size, planes or compression wrong";
    if (width_px > 0x7FFFFFFFu || height_px > 0x7FFFFFFFu)
        return name + ": negative side";
    if (bits != 1 && bits != 8)
        return name + ": " + std::to_string(bits) + " bits per pixel";
    const std::uint32_t colours = bits == 1 ? 2 : 256;
    if (field(46, 4) != colours || field(50, 4) != colours)
        return name + ": colour counts disagree with the depth";
    const std::uint64_t stride = (std::uint64_t{ width_px } * bits + 31) / 32 * 4;
    const std::uint64_t pixel_bytes = stride * height_px;
    if (field(34, 4) != pixel_bytes)
        return name + ": pixel array size disagrees with the sides";
    const std::uint64_t offset = field(10, 4);
    if (offset != header_bytes + 4u * colours)
        return name + ": pixels do not start right after the palette";
    if (offset + pixel_bytes != size)
        return name + ": pixels do not end at the end of the file";
    return "";
}

// Every BMP file in the current directory is whole, and nothing lies there
// but the settings file and BMP files (no temporary file left behind).
inline std::string check_directory()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        if (name == settings_file_name)
            continue;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) {
            if (std::string failure = check_bmp_file(entry.path()); !failure.empty())
                return failure;
            continue;
        }
        return "unexpected file left behind: " + name;
    }
    return error ? "cannot list the directory" : "";
}

// The settings file after Escape: eleven lines of a plain number and CR LF
// each, whose values read back (to the seven digits of the format) as the
// values of the table, the list the screen shows.
inline std::string check_saved_settings(const std::array<float, PARAM_COUNT>& shown)
{
    std::ifstream in(std::string(settings_file_name), std::ios::binary);
    if (!in)
        return "no settings file after Escape";
    const std::string text{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::size_t line_start = 0;
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const std::size_t line_end = text.find("\r\n", line_start);
        if (line_end == std::string::npos)
            return "settings file has " + std::to_string(i) + " whole lines";
        const std::string line = text.substr(line_start, line_end - line_start);
        std::size_t position = 0;
        const ReadNumber number = read_plain_number(line, position);
        if (!number.found || number.too_large || position != line.size())
            return "settings line " + std::to_string(i + 1) + " is no plain number: \"" + line + "\"";
        const float value = shown[static_cast<std::size_t>(i)];
        const double tolerance = std::fmax(std::fabs(static_cast<double>(value)) * 1e-6, 1.5e-45);
        if (!(std::fabs(static_cast<double>(number.single) - static_cast<double>(value)) <= tolerance))
            return "settings line " + std::to_string(i + 1) + " \"" + line + "\" is not the value shown, " +
                   format_plain_number(value);
        line_start = line_end + 2;
    }
    if (line_start != text.size())
        return "settings file goes on after eleven lines";
    if (!parse_settings(text))
        return "saved settings file is refused on reading";
    return "";
}

// The parameter list on the screen shows the table's values, as far as the
// row holds them: a value wider than the columns left (a hand-edited
// 1444444444 is "%1.444444E+09 ") runs on past the row's end, where the
// row cannot show it.
inline std::string check_screen_list(const Screen& screen, const ParameterState& params)
{
    constexpr int first_row = 2;
    constexpr int value_column = 67;
    constexpr std::size_t room = static_cast<std::size_t>(text_columns - (value_column - 1));
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const std::string expected =
            (": " + format_field(params.parameter_table[static_cast<std::size_t>(i)].value)).substr(0, room);
        const std::string shown = screen.text_row(first_row + i).substr(value_column - 1, expected.size());
        if (shown != expected)
            return "row " + std::to_string(i + 1) + " shows \"" + shown + "\", its value is \"" + expected + "\"";
    }
    return "";
}

// A fresh directory made current for one run; the previous one is made
// current again and the fresh one removed with everything in it.
class FreshDirectory {
public:
    FreshDirectory()
    {
        std::error_code error;
        m_previous = std::filesystem::current_path(error);
        std::string pattern = (std::filesystem::temp_directory_path(error) / "domino_fuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_directory = pattern;
        std::filesystem::current_path(m_directory, error);
        m_ready = !error;
    }
    ~FreshDirectory()
    {
        std::error_code error;
        std::filesystem::current_path(m_previous, error);
        if (!m_directory.empty())
            std::filesystem::remove_all(m_directory, error);
    }
    FreshDirectory(const FreshDirectory&) = delete;
    FreshDirectory& operator=(const FreshDirectory&) = delete;

    bool ready() const { return m_ready; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_directory;
    bool m_ready = false;
};

// Called after each main-loop pass with the time it took.
using PassTimer = void (*)(std::chrono::steady_clock::duration pass_time, const ScriptStep& step);

// Plays the input through the program, as Program::run does: start-up, the
// main loop, a restart after "o" or a written set, Escape at the end. Every
// property holds, or the text says which one broke.
inline std::string check_program_input(std::string_view bytes, PassTimer on_pass = nullptr)
{
    const ProgramInput input = split_program_input(bytes);
    FreshDirectory directory;
    if (!directory.ready())
        return "cannot make a fresh directory";
    if (input.settings) {
        std::ofstream out(std::string(settings_file_name), std::ios::binary);
        out.write(input.settings->data(), static_cast<std::streamsize>(input.settings->size()));
        if (!out.flush())
            return "cannot write the settings file";
    }

    std::vector<ScriptStep> steps = input.keys;
    steps.push_back(ScriptStep{ std::string(1, key_escape), 0 });
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program(console, palette);

    std::size_t next = 0;
    std::size_t restarts = 0;
    bool list_shown = false;
    std::array<float, PARAM_COUNT> shown{};
    for (;;) {
        bool exports = false;
        bool in_pass = false;
        try {
            list_shown = false;
            program.start_up();
            for (; next < steps.size(); ++next) {
                ScriptStep step = steps[next];
                if (export_too_large(step, program.state().params.working))
                    step.key.clear();
                exports =
                    !step.key.empty() && (step.key == "m" || step.key == "M" || step.key == "s" || step.key == "S");
                const bool escape = step.key == std::string(1, key_escape);
                if (escape) {
                    for (std::size_t i = 0; i < PARAM_COUNT; ++i)
                        shown[i] = program.state().params.parameter_table[i].value;
                    if (list_shown) {
                        if (std::string failure = check_screen_list(console.screen, program.state().params);
                            !failure.empty())
                            return "before Escape: " + failure;
                    }
                }
                console.push(step);
                const auto started = std::chrono::steady_clock::now();
                in_pass = true;
                program.main_loop_pass();
                in_pass = false;
                if (on_pass)
                    on_pass(std::chrono::steady_clock::now() - started, step);
                list_shown = true;
                if (exports) {
                    if (std::string failure = check_directory(); !failure.empty())
                        return "after an export: " + failure;
                }
            }
            return "the main loop went on after Escape";
        } catch (const RestartRequest&) {
            program.reset_state();
            if (exports) {
                if (std::string failure = check_directory(); !failure.empty())
                    return "after the set: " + failure;
            }
            // A restart comes after a key ("o", "s"), or once from start-up
            // when the settings are refused: never more often.
            if (++restarts > steps.size() + 1)
                return "restarts without end";
            if (in_pass)
                ++next;
        } catch (const ExitRequest& request) {
            if (request.status != 0)
                return "Escape ended with status " + std::to_string(request.status);
            if (std::string failure = check_saved_settings(shown); !failure.empty())
                return failure;
            return check_directory();
        } catch (const FileError& failure) {
            program.reset_state();
            console.report_fatal_error(failure.text);
            return "file failure: " + failure.text;
        } catch (const std::bad_alloc&) {
            return "out of memory";
        } catch (const ScriptFinished&) {
            return "the program read more keys than it was given";
        }
    }
}

} // namespace domino::fuzz
