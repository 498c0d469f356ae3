// The two BMP files of an export: their layouts and headers, and ExportFiles,
// which holds them open and mapped while the tool-path stepping plots into them.
#pragma once

#include "base/mapped_file.h"
#include "export/true_scale.h"
#include "export/export_observer.h"
#include "export/palette.h"
#include "console/console.h"
#include "geometry/plot_target.h"
#include "geometry/scale.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace domino {

// Bytes in one stored row of a picture `width_px` wide at `bits_per_pixel`:
// the bits rounded up to whole bytes, then up to a multiple of 4. Both files
// use it (1 and 8 bits per pixel).
std::uint64_t row_stride_bytes(std::uint64_t width_px, std::uint32_t bits_per_pixel);

// Sizes of one file, derived at its creation.
struct BmpLayout {
    std::int32_t file_width_px = 0;
    std::int32_t file_height_px = 0;
    std::uint64_t row_stride = 0;                                    // bytes
    std::uint64_t data_offset = 0;                                   // bytes
    std::uint64_t file_size = 0;                                     // bytes
    std::uint32_t resolution_px_per_m = default_resolution_px_per_m; // both header fields
};

// The layouts of the two files for a standing picture size and orientation
// (0 standing, anything else lying), or nothing when the BMP format cannot hold
// the picture (a file beyond 4294967295 bytes, a side beyond 2^31 - 1, a
// negative or non-finite size).
std::optional<BmpLayout> one_bit_layout(const BitmapSize& size, float orientation);
std::optional<BmpLayout> element_layout(const BitmapSize& size, float orientation);

// Plots between two keep_alive calls during an export: well under a
// millisecond of plotting (the window itself paces its repaints).
constexpr std::uint64_t plots_per_keep_alive = 16384;

// The two files of one export while they are open, and the plots of the
// tool-path stepping into them. Each file is mapped whole; a plot is a bounds
// test, an index and a store into each file. A plot while its file is not
// open writes nothing.
class ExportFiles final : public PlotTarget {
public:
    // Each creates (or replaces) the file at the layout's full size, writes
    // header and palette byte by byte and leaves it open. The element palette
    // draws 765 values from `palette`. The orientation of the one-bit file
    // holds for both. Throws FileError.
    void create_element_file(const std::string& name, const BmpLayout& layout, PaletteGenerator& palette);
    void create_one_bit_file(const std::string& name, const BmpLayout& layout, float orientation);
    // Floors the point, turns it for the lying layout (the standing point
    // (x, y) becomes file column y, row x counted from the bottom), sets its
    // bit in the one-bit file and stores the element number (clamped to
    // 0..255) in the element file. A point outside a file's picture is
    // dropped by that file.
    void plot_step(StepPoint point, int element) override;
    // The columns first_column..last_column of standing row `row`, as
    // plot_step gives them one by one: a row of the files when standing, a
    // column (one stride per pixel) when lying.
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override;
    // Closes both, checking the final flush; the second is closed even when
    // the first fails, then the first failure is thrown as FileError.
    void close_both();
    // Closes whatever is open without reporting (after a failure): the
    // points plotted so far are in the files already, and stay on disk.
    void abandon();

    // While set, the console gets a keep_alive after every
    // plots_per_keep_alive plots, so that the window keeps showing the marks
    // of a long export and its keys keep flowing into the queue.
    void set_keep_alive_console(Console* console)
    {
        m_keep_alive_console = console;
        m_plots_since_keep_alive = 0;
    }

    // While set, told of the points plotted at the keep-alive spacing.
    void set_progress_observer(ExportObserver* observer)
    {
        m_progress_observer = observer;
        m_points_plotted = 0;
    }

    // Called with a file's name right after it was created, before its header
    // is written; lets a test record the order of creation.
    void set_creation_observer(std::function<void(const std::string& name)> observer)
    {
        m_creation_observer = std::move(observer);
    }

    bool any_open() const
    {
        return (m_one_bit_file && m_one_bit_file->is_open()) || (m_element_file && m_element_file->is_open());
    }

    const BmpLayout& one_bit() const { return m_one_bit_layout; }
    const BmpLayout& element() const { return m_element_layout; }

private:
    // The bodies of the two creations; the public ones name their failures.
    void start_element_file(const std::string& name, const BmpLayout& layout, PaletteGenerator& palette);
    void start_one_bit_file(const std::string& name, const BmpLayout& layout, float orientation);

    // Where the pixels of one open file lie, and which standing points it
    // holds: x below `standing_width`, y below `standing_height`.
    struct PixelArray {
        std::uint8_t* pixels = nullptr; // the first pixel byte; nullptr when not open
        std::uint64_t row_stride = 0;   // bytes
        std::uint64_t file_height_px = 0;
        double standing_width = 0;
        double standing_height = 0;

        bool holds(double x, double y) const
        {
            return pixels != nullptr && x >= 0 && x < standing_width && y >= 0 && y < standing_height;
        }
    };

    // Where a standing point lies in a file: its column and the rows below
    // its row (the file stores the bottom row first).
    struct FilePixel {
        std::uint64_t column = 0;
        std::uint64_t rows_below = 0;
    };
    // The file pixel of a floored point that `array` holds.
    FilePixel file_pixel(const PixelArray& array, double x, double y) const;

    // Sets both pixel arrays from the open files, their layouts and the orientation.
    void locate_pixels();
    void count_plots(std::uint64_t count);

    // Held in optionals so that each creation starts from a fresh MappedFile,
    // whatever an earlier failed export left behind.
    std::optional<MappedFile> m_one_bit_file;
    std::optional<MappedFile> m_element_file;
    BmpLayout m_one_bit_layout{};
    BmpLayout m_element_layout{};
    PixelArray m_one_bit_pixels{};
    PixelArray m_element_pixels{};
    bool m_lying = false;
    Console* m_keep_alive_console = nullptr;
    std::uint64_t m_plots_since_keep_alive = 0;
    std::function<void(const std::string&)> m_creation_observer;
    ExportObserver* m_progress_observer = nullptr;
    std::uint64_t m_points_plotted = 0;
    // The names of the files as created, which a FileError is given.
    std::string m_one_bit_name;
    std::string m_element_name;
};

} // namespace domino
