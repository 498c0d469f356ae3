// The two BMP files of an export: their layouts and headers, and ExportFiles,
// which writes them whole from the plots of the tool-path stepping.
#pragma once

#include "base/output_file.h"
#include "export/true_scale.h"
#include "export/export_observer.h"
#include "export/export_pacer.h"
#include "export/palette.h"
#include "export/plot_runs.h"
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

// The bytes of one band of file rows in memory, for the larger of the two
// files (the element file; the one-bit band is an eighth of it): a few MiB,
// whatever the picture's size. A single row wider than this makes a band of
// its own.
constexpr std::uint64_t band_budget_bytes = std::uint64_t{ 4 } << 20;

// The two files of one export while they are written. Each is created under
// a temporary name beside its final one (base/output_file) with its header
// and palette; the plots of the tool-path stepping are recorded as runs
// (export/plot_runs); close_both() then fills the pictures band by band in
// file order in the program's own memory, writes every byte of both files
// once from the first row to the last, flushes them and renames each onto
// its final name. Until then an earlier file of that name stays as it was;
// on any failure or abandon no partial file carries a final name. A plot
// while no file is open records nothing.
class ExportFiles final : public PlotTarget {
public:
    ExportFiles() = default;
    ~ExportFiles() override = default;
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    // The element file's temporary is created here with its full size
    // reserved (a full disk is "Disk full" here, before any pixel) and its
    // header and palette, which draws 765 values from `palette`; the one-bit
    // file is planned here and made the same way once the element file is in
    // place. The orientation of the one-bit file holds for both. Throws
    // FileError.
    void create_element_file(const std::string& name, const BmpLayout& layout, PaletteGenerator& palette);
    void create_one_bit_file(const std::string& name, const BmpLayout& layout, float orientation);
    void begin_element(int element, ElementKind kind) override;
    // Floors the point and records it; the files turn it for the lying layout
    // (the standing point (x, y) becomes file column y, row x counted from the
    // bottom), set its bit in the one-bit file and store the element number
    // (clamped to 0..255) in the element file. A point outside the picture is
    // dropped.
    void plot_step(StepPoint point, int element) override;
    // The columns first_column..last_column of standing row `row`, as
    // plot_step gives them one by one: a row of the files when standing, a
    // column when lying.
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override;
    // Writes the element file whole (its pixels band by band, flushed,
    // renamed into place), then creates the one-bit file and does the same;
    // a failure of either is thrown as FileError, and the file it happened
    // to is removed (an element file already in place stays). In the window
    // the flushes run on a worker thread while the console is kept alive; a
    // window closed meanwhile throws ExportCancelled after removing what is
    // not yet in place.
    void close_both();
    // Removes whatever is open without reporting (after a failure): no file
    // of this export carries its final name.
    void abandon();

    // While set, the console gets a keep_alive after every
    // plots_per_keep_alive plots and after every band written, so that the
    // window keeps showing the marks of a long export and its keys keep
    // flowing into the queue; a close seen there cancels the export.
    void set_keep_alive_console(Console* console) { m_pacer.set_console(console); }

    // While set, told of the progress of the writing.
    void set_progress_observer(ExportObserver* observer) { m_pacer.set_observer(observer); }

    // Called with a file's name right after it was created, before its header
    // is written; lets a test record the order of creation.
    void set_creation_observer(std::function<void(const std::string& name)> observer)
    {
        m_creation_observer = std::move(observer);
    }

    bool any_open() const { return m_one_bit_planned || m_one_bit_file.is_open() || m_element_file.is_open(); }

    const BmpLayout& one_bit() const { return m_one_bit_layout; }
    const BmpLayout& element() const { return m_element_layout; }
    // The plots recorded since the files were created, in plotting order.
    const RecordedPlots& plots() const { return m_plots; }

private:
    void start_element_file(const std::string& name, const BmpLayout& layout, PaletteGenerator& palette);
    void start_one_bit_file();
    // The standing picture the plots are recorded for: the larger of the
    // files' pictures.
    void size_recording();
    void record(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element);
    // The pacer's keep-alives; a close removes the files before it is thrown.
    void keep_alive();
    void count_plots(std::uint64_t count);
    // Fills the file's pixels band by band from the plots, writes, flushes
    // and renames it; on a failure both files are removed.
    void finish(OutputFile& file, const BmpLayout& layout, bool one_bit);
    void write_picture(OutputFile& file, const BmpLayout& layout, bool one_bit);
    void flush(OutputFile& file);

    OutputFile m_element_file;
    OutputFile m_one_bit_file;
    BmpLayout m_element_layout{};
    BmpLayout m_one_bit_layout{};
    std::string m_element_name; // as the export names them
    std::string m_one_bit_name;
    bool m_one_bit_planned = false; // created by close_both once the element file is whole
    bool m_lying = false;
    RecordedPlots m_plots;
    // How far close_both has come: the pixel bytes of both files, and the
    // points the progress is told in.
    struct WriteProgress {
        std::uint64_t points = 0;
        std::uint64_t bytes_total = 0;
        std::uint64_t bytes_done = 0;
    };
    WriteProgress m_progress{};
    ExportPacer m_pacer; // the window's pace and the progress; the files only write
    std::function<void(const std::string&)> m_creation_observer;
};

} // namespace domino
