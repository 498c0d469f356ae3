// The two BMP files of an export: their layouts and headers, and ExportFiles,
// which writes them whole from the plots of the tool-path stepping and does
// nothing else: the window's pace and the progress are the caller's, handed
// in as a BmpWritePace.
#pragma once

#include "base/output_file.h"
#include "geometry/plot_runs.h"
#include "geometry/plot_target.h"
#include "geometry/scale.h"
#include "writers/head_pitch.h"
#include "writers/palette.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// How far close_both has come: the points recorded (each pixel a run
// covers, counted once per run) and the pixel bytes of both files, all and
// written so far.
struct BmpWriteProgress {
    std::uint64_t points = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t bytes_done = 0;
};

// What the writing of the pair answers to, handed to every call of
// ExportFiles that creates or writes a file: told of each file as it is
// created and of each band as it is written, and given each blocking flush
// to run. An export hands its ExportPacer (export/export_pacer), which keeps
// the window alive, tells the progress and cancels on a close; this base
// runs the flush at once and tells nobody. Whatever a call throws ends the
// writing: the files not yet in place are removed and it is thrown on.
class BmpWritePace {
public:
    virtual ~BmpWritePace() = default;
    // The file of this name was just created under its temporary name,
    // before any byte of it is written.
    virtual void file_created(const std::string& /*name*/) {}
    // One more band of pixel rows is written (not yet flushed).
    virtual void band_written(const BmpWriteProgress& /*progress*/) {}
    // Runs `blocking` (a flush) to its end.
    virtual void run_blocking(const std::function<void()>& blocking) { blocking(); }
};

// The two files of one export as it plans them: their names as the export
// names them (and reports their failures by), their layouts, and the one
// orientation that holds for both.
struct BmpPair {
    std::string element_name;
    BmpLayout element{};
    std::string one_bit_name;
    BmpLayout one_bit{};
    bool lying = false;
};

// The two files of one export while they are written. Each is created under
// a temporary name beside its final one (base/output_file) with its header
// and palette; the plots of the tool-path stepping are recorded as runs
// (export/plot_runs); close_both() then fills the pictures band by band in
// file order in the program's own memory, writes every byte of both files
// once from the first row to the last, flushes them and renames each onto
// its final name. Until then an earlier file of that name stays as it was;
// on any failure or abandon no partial file carries a final name. A plot
// while no file is open records nothing.
//
// The order of the pair is this class's alone: open() creates the element
// file, so that a full disk is reported before any pixel; close_both()
// puts it in place whole before it creates the one-bit file, so that a
// failure of the one-bit file never costs the element file. No other call
// creates a file.
class ExportFiles final : public PlotTarget {
public:
    ExportFiles() = default;
    ~ExportFiles() override = default;
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    // Creates the element file's temporary with its full size reserved (a
    // full disk is "Disk full" here, before any pixel), its header and its
    // palette, which draws 765 values from `palette`, and plans the one-bit
    // file. Whatever was open is abandoned first. Throws FileError.
    void open(const BmpPair& pair, PaletteGenerator& palette, BmpWritePace& pace);
    void begin_element(int element, ElementKind kind) override;
    // Recorded for the writers that read the passes, when keep_passes asked
    // for them; the pictures ignore it.
    void plot_pass(StepPoint first, StepPoint last, int element) override;
    // Whether the record keeps the passes from the next open on: only a
    // writer that reads them (the SVG, the DXF) needs their memory.
    void keep_passes(bool keep) { m_keep_passes = keep; }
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
    // Writes the element file whole (its pixels band by band, flushed
    // through `pace`, renamed into place), then creates the one-bit file and
    // does the same. A failure of either is thrown as FileError, and what
    // `pace` throws is thrown on; either way what is not yet in place is
    // removed first (an element file already in place stays).
    void close_both(BmpWritePace& pace);
    // Removes whatever is open without reporting (after a failure): no file
    // of this export carries its final name.
    void abandon();

    bool any_open() const { return m_one_bit_planned || m_one_bit_file.is_open() || m_element_file.is_open(); }

    // The one record of the drawing since the files were opened: what every
    // other writer of the export renders from.
    const RecordedPlots& record() const { return m_plots; }

private:
    void create_element_file(PaletteGenerator& palette, BmpWritePace& pace);
    void create_one_bit_file(BmpWritePace& pace);
    void record(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element);
    // Fills the file's pixels band by band from the plots, writes, flushes
    // and renames it; close_both removes the files on a failure.
    void finish(OutputFile& file, const BmpLayout& layout, bool one_bit, BmpWritePace& pace);
    void write_picture(OutputFile& file, const BmpLayout& layout, bool one_bit, BmpWritePace& pace);

    OutputFile m_element_file;
    OutputFile m_one_bit_file;
    BmpPair m_pair{};
    bool m_one_bit_planned = false; // created by close_both once the element file is whole
    bool m_keep_passes = false;
    RecordedPlots m_plots;
    BmpWriteProgress m_progress{};
};

} // namespace domino
