// The bitmap export: the one-bit template file and the eight-bit element file
// with its palette generator, the file names built from the pip counts, and
// the commands "m" (one tile) and "s" (the double-six set).
#pragma once

#include "console/console.h"
#include "console/files.h"
#include "geometry/geometry.h"
#include "params/parameter_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace domino {

// The palette's pseudo-random sequence. It lives outside the program state, so
// it survives every restart and is never reseeded.
class PaletteGenerator {
public:
    // rng_state <- (rng_state * 16598013 + 12820163) mod 2^24; returns rng_state / 2^24.
    float next_random();
    // floor(next_random() * 256).
    std::uint8_t next_palette_byte();
    std::uint32_t rng_state = 327680; // 24-bit state
};

struct ExportNames {
    std::string one_bit_name; // "dom1_" + digits + ".bmp"
    std::string element_name; // "dom4_" + digits + ".bmp"
    std::string legend_name;  // "domX_" + digits + ".bmp", only shown
};

// The last character of a pip count written as a decimal number ("5" for 2.5).
char pip_digit(float pip_count);

// The three names from the pip counts, then compute_bitmap_size.
void build_export_names(const WorkingValues& working, ExportNames& names, BitmapSize& size);

// Sizes of one file, derived at its creation.
struct BmpLayout {
    std::int32_t file_width_px = 0;
    std::int32_t file_height_px = 0;
    std::uint64_t row_stride = 0;  // bytes
    std::uint64_t data_offset = 0; // bytes
    std::uint64_t file_size = 0;   // bytes
};

// The layouts of the two files for a standing picture size and orientation
// (0 standing, anything else lying), or nothing when the BMP format cannot hold
// the picture (a file beyond 4294967295 bytes, a side beyond 2^31 - 1, a
// negative or non-finite size).
std::optional<BmpLayout> one_bit_layout(const BitmapSize& size, float orientation);
std::optional<BmpLayout> element_layout(const BitmapSize& size, float orientation);

// The two files of one export while they are open; the plots of the tool-path
// stepping write into them.
class ExportFiles final : public PlotTarget {
public:
    void create_element_file(const std::string& name, const BmpLayout& layout,
                             PaletteGenerator& palette);
    void create_one_bit_file(const std::string& name, const BmpLayout& layout, float orientation);
    void plot_one_bit(float& plot_x, float& plot_y) override;
    void plot_eight_bit(float& plot_x, float& plot_y, int element_counter) override;
    // Closes both, checking the final flush; throws FileError.
    void close_both();

    const BmpLayout& one_bit() const { return m_one_bit_layout; }
    const BmpLayout& element() const { return m_element_layout; }

private:
    MappedFile m_one_bit_file;
    MappedFile m_element_file;
    BmpLayout m_one_bit_layout{};
    BmpLayout m_element_layout{};
    bool m_lying = false;
};

// The program's export state.
struct ExportState {
    ExportNames names{};
    ExportFiles files{};
};

// Everything an export command touches.
struct ExportContext {
    Console& console;
    ParameterState& params;
    float width_percent_mm;
    GeometryState& geometry;
    ExportState& exports;
    PaletteGenerator& palette;
};

enum class ExportOutcome { written, refused };

// The "m" command. Refuses a picture too large to write (message at row 3);
// throws FileError when a file cannot be written.
ExportOutcome export_tile(ExportContext& context);

// The "s" command: checks all 28 tiles, saves the settings, exports each tile
// (calling show_status_screen between tiles). The caller restarts the program
// after `written`; after `refused` nothing was written.
ExportOutcome export_tile_set(ExportContext& context, const std::function<void()>& show_status_screen);

} // namespace domino
