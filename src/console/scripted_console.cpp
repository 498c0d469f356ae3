// The test console: plays its script of keys and Shift states one main-loop
// pass at a time, and writes the screen as a 24-bit BMP for a person to look
// at when a test fails.
#include "console/scripted_console.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace domino {

namespace {

constexpr std::uint32_t file_header_bytes = 14;
constexpr std::uint32_t info_header_bytes = 40;
constexpr std::uint32_t bytes_per_pixel = 3;
// 640 pixels of three bytes are already a multiple of four: no row padding.
constexpr std::uint32_t row_bytes = screen_width_px * bytes_per_pixel;
static_assert(row_bytes % 4 == 0, "BMP rows are padded to four bytes");
constexpr std::uint32_t image_bytes = row_bytes * screen_height_px;
constexpr std::uint32_t pixel_data_offset = file_header_bytes + info_header_bytes;
constexpr std::uint32_t file_bytes = pixel_data_offset + image_bytes;
constexpr std::uint32_t pixels_per_metre = 2835; // 72 dots per inch

class ByteSink {
public:
    void u16(std::uint16_t value)
    {
        byte(value & 0xFFu);
        byte(value >> 8);
    }
    void u32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            byte((value >> shift) & 0xFFu);
    }
    void byte(std::uint32_t value) { bytes.push_back(static_cast<std::uint8_t>(value)); }

    std::vector<std::uint8_t> bytes;
};

} // namespace

ScriptedConsole::ScriptedConsole(std::vector<ScriptStep> steps)
    : m_steps(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()))
{
}

void ScriptedConsole::push(ScriptStep step)
{
    m_steps.push_back(std::move(step));
}

void ScriptedConsole::push_keys(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
        m_steps.push_back(ScriptStep{ key, 0 });
}

std::string ScriptedConsole::read_key()
{
    ++m_passes;
    if (m_steps.empty())
        throw ScriptFinished{};
    ScriptStep step = std::move(m_steps.front());
    m_steps.pop_front();
    m_shift = step.shift;
    return std::move(step.key);
}

int ScriptedConsole::read_shift_state()
{
    return m_shift;
}

std::string ScriptedConsole::current_directory()
{
    if (m_directory)
        return *m_directory;
    return Console::current_directory();
}

void ScriptedConsole::wait_for_acknowledgement()
{
    // The key that acknowledges the report; an empty script acknowledges at
    // once, so that a test of a failure never hangs or throws from here.
    if (!m_steps.empty())
        m_steps.pop_front();
}

bool ScriptedConsole::write_screen_bmp(const std::string& path) const
{
    ByteSink out;
    out.bytes.reserve(file_bytes);
    // File header.
    out.byte('B');                   // signature, 2 bytes
    out.byte('M');
    out.u32(file_bytes);             // file size, 4 bytes
    out.u16(0);                      // reserved, 2 bytes
    out.u16(0);                      // reserved, 2 bytes
    out.u32(pixel_data_offset);      // offset of the pixels, 4 bytes
    // Information header.
    out.u32(info_header_bytes);      // header size, 4 bytes
    out.u32(screen_width_px);        // width, 4 bytes
    out.u32(screen_height_px);       // height, 4 bytes, positive: bottom row first
    out.u16(1);                      // planes, 2 bytes
    out.u16(24);                     // bits per pixel, 2 bytes
    out.u32(0);                      // compression: none, 4 bytes
    out.u32(image_bytes);            // image size, 4 bytes
    out.u32(pixels_per_metre);       // horizontal resolution, 4 bytes
    out.u32(pixels_per_metre);       // vertical resolution, 4 bytes
    out.u32(0);                      // palette colours: none, 4 bytes
    out.u32(0);                      // important colours: all, 4 bytes
    const std::uint8_t* pixels = screen.pixels();
    for (int y = screen_height_px - 1; y >= 0; --y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * screen_width_px;
        for (int x = 0; x < screen_width_px; ++x) {
            const Rgb& colour = vga_palette[row[x] & 0x0Fu];
            out.byte(colour.blue);
            out.byte(colour.green);
            out.byte(colour.red);
        }
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    std::remove(path.c_str());
    return false;
}

} // namespace domino
