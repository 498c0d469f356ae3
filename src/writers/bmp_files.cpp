// The two BMP files of an export: their layouts and the guard against
// pictures the format cannot hold, the header written field by field, the
// palettes, and the pictures filled from the recorded plots band by band in
// file order and written once each, each file under a temporary name until
// it is whole.
#include "writers/bmp_files.h"

#include "base/interruption.h"
#include "base/numeric.h"
#include "geometry/file_turn.h"
#include "params/parameter_table.h"
#include "writers/whole_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

namespace domino {

namespace {

// The stored numbers of the header.
enum class BitsPerPixel : std::uint16_t { one = 1, eight = 8 };
enum class HeaderBytes : std::uint64_t { file_header = 14, info_header = 40, both = 54 };
constexpr std::uint64_t palette_entry_bytes = 4; // blue, green, red, reserved
constexpr std::uint16_t bmp_signature = 0x4D42;  // "BM", little-endian

// What the 32-bit fields of the format can hold.
constexpr std::uint64_t max_file_bytes = 4294967295;
constexpr std::int64_t max_side_px = 2147483647;

constexpr std::uint32_t palette_entries(BitsPerPixel bits)
{
    return std::uint32_t{ 1 } << static_cast<std::uint16_t>(bits);
}

constexpr std::uint64_t header_bytes(HeaderBytes part)
{
    return static_cast<std::uint64_t>(part);
}

// A side of the picture as a whole pixel count, or nothing when it is
// negative, not finite or beyond what the format's 32-bit fields hold. The
// sizes arrive whole from compute_bitmap_size; a fraction would be rounded
// half to even, as every real number that becomes an integer is.
std::optional<std::int64_t> side_px(float value)
{
    if (!(value >= 0.0f))
        return std::nullopt;
    const std::optional<std::int64_t> whole = checked_round(double{ value });
    if (!whole || *whole > max_side_px)
        return std::nullopt;
    return whole;
}

std::optional<BmpLayout> layout_for(const BitmapSize& size, float orientation, BitsPerPixel bits)
{
    std::optional<std::int64_t> width = side_px(size.bitmap_width_px);
    std::optional<std::int64_t> height = side_px(size.bitmap_height_px);
    if (!width || !height)
        return std::nullopt;
    if (is_lying(orientation))
        std::swap(width, height);

    BmpLayout layout;
    layout.file_width_px = static_cast<std::int32_t>(*width);
    layout.file_height_px = static_cast<std::int32_t>(*height);
    layout.row_stride = row_stride_bytes(static_cast<std::uint64_t>(*width), static_cast<std::uint16_t>(bits));
    layout.data_offset = header_bytes(HeaderBytes::both) + palette_entry_bytes * palette_entries(bits);
    // Both sides are below 2^31, so the stride is below 2^31 + 4 and the
    // product below 2^63: no overflow before the size limit is tested.
    const std::uint64_t pixel_bytes = layout.row_stride * static_cast<std::uint64_t>(*height);
    layout.file_size = layout.data_offset + pixel_bytes;
    if (layout.file_size > max_file_bytes)
        return std::nullopt;
    return layout;
}

// Writes the header fields one after another from offset 0, each as a
// little-endian number of its stated width.
class HeaderWriter {
public:
    enum class Width : int { u16 = 2, u32 = 4 };

    explicit HeaderWriter(std::vector<std::uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }

    // The name labels the field where it is written; a debugger shows it
    // beside a failed assertion.
    void field([[maybe_unused]] std::string_view name, Width width, std::uint64_t value)
    {
        const int bytes = static_cast<int>(width);
        // The layouts keep every value within its field; a value that does
        // not fit is a broken invariant, never a truncated header.
        assert(value >> (8 * bytes) == 0 && "BMP header field out of range");
        for (int i = 0; i < bytes; ++i)
            m_bytes.at(m_offset++) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }

    std::size_t offset() const { return m_offset; }

private:
    std::vector<std::uint8_t>& m_bytes;
    std::size_t m_offset = 0;
};

void write_header(std::vector<std::uint8_t>& file, const BmpLayout& layout, BitsPerPixel bits)
{
    using W = HeaderWriter::Width;
    const std::uint64_t height_px = static_cast<std::uint64_t>(layout.file_height_px);
    const std::uint32_t colours = palette_entries(bits);

    HeaderWriter header{ file };
    header.field("signature", W::u16, bmp_signature);
    header.field("file size", W::u32, layout.file_size);
    header.field("reserved", W::u32, 0);
    header.field("pixel array offset", W::u32, layout.data_offset);
    header.field("information header size", W::u32, header_bytes(HeaderBytes::info_header));
    header.field("width", W::u32, static_cast<std::uint64_t>(layout.file_width_px));
    // Positive: the bottom row is stored first.
    header.field("height", W::u32, height_px);
    header.field("colour planes", W::u16, 1);
    header.field("bits per pixel", W::u16, static_cast<std::uint16_t>(bits));
    header.field("compression", W::u32, 0);
    header.field("pixel array size", W::u32, layout.row_stride * height_px);
    header.field("horizontal resolution", W::u32, layout.resolution_px_per_m);
    header.field("vertical resolution", W::u32, layout.resolution_px_per_m);
    header.field("colours used", W::u32, colours);
    header.field("important colours", W::u32, colours);
    assert(header.offset() == header_bytes(HeaderBytes::both) && "BMP header of the wrong length");
}

// Gives a failure the name of the file it happened on as the export names
// it (a link followed to its target is still reported by the link's name).
template <typename Action>
void naming_failures(const std::string& name, Action&& action)
{
    try {
        action();
    } catch (FileError& failure) {
        failure.file_name = name;
        throw;
    }
}

std::uint8_t element_byte(int element)
{
    return static_cast<std::uint8_t>(std::clamp(element, 0, 255));
}

// Sets the bits of columns first to last (first <= last) of a one-bit row.
void set_bit_span(std::uint8_t* row, std::uint64_t first, std::uint64_t last)
{
    const std::uint64_t first_byte = first / 8;
    const std::uint64_t last_byte = last / 8;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (first % 8));
    const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - last % 8));
    if (first_byte == last_byte) {
        row[first_byte] = static_cast<std::uint8_t>(row[first_byte] | (head & tail));
        return;
    }
    row[first_byte] = static_cast<std::uint8_t>(row[first_byte] | head);
    std::memset(row + first_byte + 1, 0xFF, static_cast<std::size_t>(last_byte - first_byte - 1));
    row[last_byte] = static_cast<std::uint8_t>(row[last_byte] | tail);
}

} // namespace

std::uint64_t row_stride_bytes(std::uint64_t width_px, std::uint32_t bits_per_pixel)
{
    // Whole 32-bit words of pixels: the bytes rounded up, then up to a
    // multiple of 4.
    return (width_px * bits_per_pixel + 31) / 32 * 4;
}

std::optional<BmpLayout> one_bit_layout(const BitmapSize& size, float orientation)
{
    return layout_for(size, orientation, BitsPerPixel::one);
}

std::optional<BmpLayout> element_layout(const BitmapSize& size, float orientation)
{
    return layout_for(size, orientation, BitsPerPixel::eight);
}

namespace {

// The most runs one export records before it is refused as too large: with
// the bands, the program's own memory stays under 64 MiB. The point guard of
// the export commands keeps real tiles far below it (a tile of 17 elements
// near that guard records well under a million runs).
constexpr std::size_t max_recorded_runs = std::size_t{ 3 } << 20;

// One band of one file: its rows first_row..first_row + rows - 1 (counted
// from the bottom, as the file stores them) in memory.
struct Band {
    std::vector<std::uint8_t> bytes;
    std::uint64_t first_row = 0;
    std::uint64_t rows = 0;
    std::uint64_t row_stride = 0;
};

// Where a file's pictures lie for the painting of a band: the standing
// picture it holds and how a standing point turns into it.
struct FileGeometry {
    bool lying = false;
    bool one_bit = false;
    std::uint64_t file_width_px = 0;
    std::uint64_t file_height_px = 0;

    // The standing picture's sides: lying, the standing x counts the file's
    // rows and the standing y its columns.
    std::uint64_t standing_width() const { return lying ? file_height_px : file_width_px; }
    std::uint64_t standing_height() const { return lying ? file_width_px : file_height_px; }
};

FileGeometry geometry_of(const BmpLayout& layout, bool lying, bool one_bit)
{
    FileGeometry g;
    g.lying = lying;
    g.one_bit = one_bit;
    g.file_width_px = static_cast<std::uint64_t>(std::max<std::int32_t>(layout.file_width_px, 0));
    g.file_height_px = static_cast<std::uint64_t>(std::max<std::int32_t>(layout.file_height_px, 0));
    return g;
}

// Paints one run into a band of a file: the pixels the run's steps give,
// one by one, restricted to the band's rows. A later run overwrites an
// earlier one in the element file; the one-bit file only gains bits.
void paint_run(const FileGeometry& g, Band& band, const PlotRun& run)
{
    const auto row = static_cast<std::uint64_t>(run.row);
    auto first = static_cast<std::uint64_t>(run.first_column);
    auto last = static_cast<std::uint64_t>(run.last_column);
    if (row >= g.standing_height() || first >= g.standing_width())
        return;
    last = std::min(last, g.standing_width() - 1);
    // Where the run's ends land in the file: standing, one file row from
    // column first to last; lying, one file column from row first to last.
    const FileTurn turn{ g.lying, static_cast<std::int64_t>(g.file_height_px) };
    const FilePixel start = turn.pixel(static_cast<std::int64_t>(first), run.row);
    const FilePixel end = turn.pixel(static_cast<std::int64_t>(last), run.row);
    const std::uint64_t band_end = band.first_row + band.rows;
    const std::uint8_t value = element_byte(run.element);
    if (!g.lying) {
        const auto file_row = static_cast<std::uint64_t>(start.rows_below);
        if (file_row < band.first_row || file_row >= band_end)
            return;
        std::uint8_t* bytes = band.bytes.data() + (file_row - band.first_row) * band.row_stride;
        if (g.one_bit)
            set_bit_span(bytes, first, last);
        else
            std::memset(bytes + first, value, static_cast<std::size_t>(last - first + 1));
        return;
    }
    // Lying: down one file column, of which the band's rows.
    const auto column = static_cast<std::uint64_t>(start.column);
    const std::uint64_t low = std::max(static_cast<std::uint64_t>(start.rows_below), band.first_row);
    const std::uint64_t high = std::min(static_cast<std::uint64_t>(end.rows_below), band_end - 1);
    if (low > high)
        return;
    std::uint8_t* byte = band.bytes.data() + (low - band.first_row) * band.row_stride;
    if (g.one_bit) {
        byte += column / 8;
        const auto mask = static_cast<std::uint8_t>(0x80u >> (column % 8));
        for (std::uint64_t r = low; r <= high; ++r, byte += band.row_stride)
            *byte = static_cast<std::uint8_t>(*byte | mask);
    } else {
        byte += column;
        for (std::uint64_t r = low; r <= high; ++r, byte += band.row_stride)
            *byte = value;
    }
}

} // namespace

void ExportFiles::open(const BmpPair& pair, PaletteGenerator& palette, BmpWritePace& pace)
{
    abandon();
    m_pair = pair;
    m_plots = RecordedPlots{};
    try {
        naming_failures(m_pair.element_name, [&] { create_element_file(palette, pace); });
    } catch (...) {
        abandon();
        throw;
    }
    m_one_bit_planned = true;
    // The standing picture the plots are recorded for: the larger of the
    // files' pictures.
    for (const BmpLayout& layout : { m_pair.element, m_pair.one_bit }) {
        const FileGeometry g = geometry_of(layout, m_pair.lying, false);
        m_plots.standing_width_px = std::max(m_plots.standing_width_px, static_cast<std::int64_t>(g.standing_width()));
        m_plots.standing_height_px =
            std::max(m_plots.standing_height_px, static_cast<std::int64_t>(g.standing_height()));
    }
}

void ExportFiles::create_element_file(PaletteGenerator& palette, BmpWritePace& pace)
{
    const BmpLayout& layout = m_pair.element;
    m_element_file.create(resolve_output_name(m_pair.element_name), layout.file_size);
    pace.file_created(m_pair.element_name);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(layout.data_offset), 0);
    write_header(head, layout, BitsPerPixel::eight);

    // Entry 0 black; entries 1 to 255 blue, green, red from the generator.
    const std::size_t palette_start = header_bytes(HeaderBytes::both);
    for (std::size_t entry = 1; entry < palette_entries(BitsPerPixel::eight); ++entry) {
        const std::size_t entry_offset = palette_start + palette_entry_bytes * entry;
        for (std::size_t colour = 0; colour < 3; ++colour)
            head.at(entry_offset + colour) = palette.next_palette_byte();
    }
    m_element_file.write_at(0, head.data(), head.size());
}

void ExportFiles::create_one_bit_file(BmpWritePace& pace)
{
    const BmpLayout& layout = m_pair.one_bit;
    m_one_bit_planned = false;
    {
        // A signal during the creation comes after the pace is told, which
        // tells the caller that the element file is in place.
        const interrupt_cleanup::HeldSignals held;
        m_one_bit_file.create(resolve_output_name(m_pair.one_bit_name), layout.file_size);
        pace.file_created(m_pair.one_bit_name);
    }
    std::vector<std::uint8_t> head(static_cast<std::size_t>(layout.data_offset), 0);
    write_header(head, layout, BitsPerPixel::one);

    // Entry 0 a very dark grey (the background), entry 1 white (tool path).
    constexpr std::array<std::uint8_t, 8> palette_bytes = { 20, 20, 20, 0, 255, 255, 255, 0 };
    std::copy(palette_bytes.begin(), palette_bytes.end(),
              head.begin() + static_cast<std::ptrdiff_t>(header_bytes(HeaderBytes::both)));
    m_one_bit_file.write_at(0, head.data(), head.size());
}

void ExportFiles::begin_element(int element, ElementKind kind)
{
    if (any_open())
        m_plots.elements.push_back(PlottedElement{ element, kind });
}

void ExportFiles::plot_pass(StepPoint first, StepPoint last, int element)
{
    if (m_keep_passes && any_open())
        record_pass(m_plots, first, last, element);
}

void ExportFiles::record(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element)
{
    if (m_plots.runs.size() >= max_recorded_runs)
        throw FileError{ std::string(report_text::overflow), m_pair.one_bit_name };
    record_run(m_plots, row, first_column, last_column, element);
}

void ExportFiles::plot_step(StepPoint point, int element)
{
    if (!any_open())
        return;
    const double x = std::floor(double{ point.x });
    const double y = std::floor(double{ point.y });
    // NaN and infinities fail these tests, so no out-of-range value becomes
    // an integer.
    if (!(x >= 0 && x < static_cast<double>(m_plots.standing_width_px) && y >= 0 &&
          y < static_cast<double>(m_plots.standing_height_px)))
        return;
    const auto column = static_cast<std::int64_t>(x);
    record(static_cast<std::int64_t>(y), column, column, element);
}

void ExportFiles::plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element)
{
    if (first_column > last_column || !any_open())
        return;
    record(row, first_column, last_column, element);
}

void ExportFiles::write_picture(OutputFile& file, const BmpLayout& layout, bool one_bit, BmpWritePace& pace)
{
    const FileGeometry g = geometry_of(layout, m_pair.lying, one_bit);
    const std::uint64_t stride = layout.row_stride;
    const std::uint64_t rows_per_band =
        std::max<std::uint64_t>(1, band_budget_bytes / std::max<std::uint64_t>(stride, 1));
    Band band;
    band.row_stride = stride;
    for (std::uint64_t first_row = 0; first_row < g.file_height_px; first_row += rows_per_band) {
        band.first_row = first_row;
        band.rows = std::min(rows_per_band, g.file_height_px - first_row);
        band.bytes.assign(static_cast<std::size_t>(band.rows * stride), 0);
        for (const PlotRun& run : m_plots.runs)
            paint_run(g, band, run);
        const std::uint64_t offset = layout.data_offset + first_row * stride;
        file.write_at(offset, band.bytes.data(), band.bytes.size());
        file.start_writeback(offset, band.bytes.size());
        m_progress.bytes_done += band.bytes.size();
        pace.band_written(m_progress);
    }
}

void ExportFiles::finish(OutputFile& file, const BmpLayout& layout, bool one_bit, BmpWritePace& pace)
{
    write_picture(file, layout, one_bit, pace);
    paced_flush(file, pace);
    file.commit();
}

void ExportFiles::close_both(BmpWritePace& pace)
{
    m_progress = BmpWriteProgress{};
    for (const PlotRun& run : m_plots.runs)
        m_progress.points += static_cast<std::uint64_t>(run.last_column - run.first_column) + 1;
    if (m_element_file.is_open())
        m_progress.bytes_total += m_pair.element.file_size - m_pair.element.data_offset;
    if (m_one_bit_planned)
        m_progress.bytes_total += m_pair.one_bit.file_size - m_pair.one_bit.data_offset;
    try {
        // The element file first and whole, then the one-bit file: the
        // order stated above the class.
        if (m_element_file.is_open())
            naming_failures(m_pair.element_name, [&] { finish(m_element_file, m_pair.element, false, pace); });
        if (m_one_bit_planned) {
            naming_failures(m_pair.one_bit_name, [&] {
                create_one_bit_file(pace);
                finish(m_one_bit_file, m_pair.one_bit, true, pace);
            });
        }
    } catch (...) {
        abandon();
        throw;
    }
}

void ExportFiles::abandon()
{
    m_element_file.abandon();
    m_one_bit_file.abandon();
    m_one_bit_planned = false;
}

} // namespace domino
