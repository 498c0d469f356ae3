// The two BMP files of an export: their layouts and the guard against
// pictures the format cannot hold, the header written field by field, the
// palettes, and the plots of the step points. Nothing is assembled in memory:
// each file is mapped whole (base/mapped_file), the header and palette go in
// through MappedFile::set_byte, and every plotted point is a store at a
// computed offset of each mapping.
#include "export/bmp_files.h"

#include "base/numeric.h"
#include "params/parameter_table.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string_view>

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

    explicit HeaderWriter(MappedFile& file)
        : m_file(file)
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
            m_file.set_byte(m_offset++, static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }

    std::uint64_t offset() const { return m_offset; }

private:
    MappedFile& m_file;
    std::uint64_t m_offset = 0;
};

void write_header(MappedFile& file, const BmpLayout& layout, BitsPerPixel bits)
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

// A fresh file of the given size in `slot`; whatever the slot held before is
// closed without reporting.
MappedFile& create_in(std::optional<MappedFile>& slot, const std::string& name, std::uint64_t size)
{
    slot.reset();
    slot.emplace();
    slot->create(name, size);
    return *slot;
}

// Gives a failure the name of the file it happened on, unless it has one.
template <typename Action>
void naming_failures(const std::string& name, Action&& action)
{
    try {
        action();
    } catch (FileError& failure) {
        if (failure.file_name.empty())
            failure.file_name = name;
        throw;
    }
}

bool is_open(const std::optional<MappedFile>& slot)
{
    return slot && slot->is_open();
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

void ExportFiles::create_element_file(const std::string& name, const BmpLayout& layout, PaletteGenerator& palette)
{
    m_element_name = name;
    naming_failures(name, [&] { start_element_file(name, layout, palette); });
}

void ExportFiles::create_one_bit_file(const std::string& name, const BmpLayout& layout, float orientation)
{
    m_one_bit_name = name;
    naming_failures(name, [&] { start_one_bit_file(name, layout, orientation); });
}

void ExportFiles::start_element_file(const std::string& name, const BmpLayout& layout, PaletteGenerator& palette)
{
    m_element_layout = BmpLayout{};
    m_element_pixels = PixelArray{};
    MappedFile& file = create_in(m_element_file, name, layout.file_size);
    m_element_layout = layout;
    if (m_creation_observer)
        m_creation_observer(name);
    write_header(file, layout, BitsPerPixel::eight);

    // Entry 0 black; entries 1 to 255 blue, green, red from the generator.
    const std::uint64_t palette_start = header_bytes(HeaderBytes::both);
    for (std::uint64_t byte = 0; byte < palette_entry_bytes; ++byte)
        file.set_byte(palette_start + byte, 0);
    for (std::uint64_t entry = 1; entry < palette_entries(BitsPerPixel::eight); ++entry) {
        const std::uint64_t entry_offset = palette_start + palette_entry_bytes * entry;
        for (std::uint64_t colour = 0; colour < 3; ++colour)
            file.set_byte(entry_offset + colour, palette.next_palette_byte());
        file.set_byte(entry_offset + 3, 0);
    }
    locate_pixels();
}

void ExportFiles::start_one_bit_file(const std::string& name, const BmpLayout& layout, float orientation)
{
    m_one_bit_layout = BmpLayout{};
    m_one_bit_pixels = PixelArray{};
    MappedFile& file = create_in(m_one_bit_file, name, layout.file_size);
    m_one_bit_layout = layout;
    m_lying = is_lying(orientation);
    if (m_creation_observer)
        m_creation_observer(name);
    write_header(file, layout, BitsPerPixel::one);

    // Entry 0 a very dark grey (the background), entry 1 white (tool path).
    constexpr std::array<std::uint8_t, 8> palette_bytes = { 20, 20, 20, 0, 255, 255, 255, 0 };
    std::uint64_t offset = header_bytes(HeaderBytes::both);
    for (const std::uint8_t value : palette_bytes)
        file.set_byte(offset++, value);
    // Lying, every pass runs down a column of the files, one row stride per
    // pixel, and meets a new page at each step: both files are faulted in
    // at once (measured: the large tile's "m" in about 60 % of the time).
    // Standing, a pass stays within a row and the pages it skips are never
    // touched, which is cheaper than faulting in the whole file.
    if (m_lying) {
        file.prefault_for_writing();
        if (is_open(m_element_file))
            m_element_file->prefault_for_writing();
    }
    locate_pixels();
}

void ExportFiles::locate_pixels()
{
    const auto locate = [this](std::optional<MappedFile>& file, const BmpLayout& layout) {
        PixelArray array;
        if (!is_open(file) || file->size() <= layout.data_offset)
            return array; // no file, or headers only: no pixel
        const auto width = static_cast<double>(layout.file_width_px);
        const auto height = static_cast<double>(layout.file_height_px);
        array.pixels = file->bytes() + layout.data_offset;
        array.row_stride = layout.row_stride;
        array.file_height_px = static_cast<std::uint64_t>(layout.file_height_px);
        // Lying, the standing x counts the file's rows, the standing y its columns.
        array.standing_width = m_lying ? height : width;
        array.standing_height = m_lying ? width : height;
        return array;
    };
    m_one_bit_pixels = locate(m_one_bit_file, m_one_bit_layout);
    m_element_pixels = locate(m_element_file, m_element_layout);
}

void ExportFiles::count_plots(std::uint64_t count)
{
    if (m_keep_alive_console == nullptr)
        return;
    m_plots_since_keep_alive += count;
    if (m_plots_since_keep_alive >= plots_per_keep_alive) {
        m_plots_since_keep_alive = 0;
        m_keep_alive_console->keep_alive();
        m_points_plotted += plots_per_keep_alive;
        if (m_progress_observer != nullptr)
            m_progress_observer->tile_progress(m_points_plotted);
    }
}

void ExportFiles::plot_step(StepPoint point, int element)
{
    count_plots(1);
    // NaN and infinities fail the bounds tests, so no out-of-range value
    // becomes an integer.
    const double x = std::floor(double{ point.x });
    const double y = std::floor(double{ point.y });
    if (m_one_bit_pixels.holds(x, y)) {
        const PixelArray& a = m_one_bit_pixels;
        const FilePixel pixel = file_pixel(a, x, y);
        std::uint8_t& byte = a.pixels[pixel.rows_below * a.row_stride + pixel.column / 8];
        byte = static_cast<std::uint8_t>(byte | (0x80u >> (pixel.column % 8)));
    }
    if (m_element_pixels.holds(x, y)) {
        const PixelArray& a = m_element_pixels;
        const FilePixel pixel = file_pixel(a, x, y);
        a.pixels[pixel.rows_below * a.row_stride + pixel.column] = element_byte(element);
    }
}

ExportFiles::FilePixel ExportFiles::file_pixel(const PixelArray& array, double x, double y) const
{
    // Standing, column x; lying (a quarter turn counter-clockwise), column y,
    // and the standing x counts rows from the bottom.
    const auto sx = static_cast<std::uint64_t>(x);
    const auto sy = static_cast<std::uint64_t>(y);
    return m_lying ? FilePixel{ sy, sx } : FilePixel{ sx, array.file_height_px - 1 - sy };
}

void ExportFiles::plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element)
{
    if (first_column > last_column)
        return;
    count_plots(static_cast<std::uint64_t>(last_column - first_column) + 1);
    const auto y = static_cast<double>(row);
    // The part of the run inside one file's picture, or nothing.
    const auto clip = [&](const PixelArray& a, std::uint64_t& first, std::uint64_t& last) {
        if (a.pixels == nullptr || !(y >= 0 && y < a.standing_height) || last_column < 0 ||
            !(static_cast<double>(first_column) < a.standing_width))
            return false;
        first = static_cast<std::uint64_t>(std::max<std::int64_t>(first_column, 0));
        last = std::min(static_cast<std::uint64_t>(last_column), static_cast<std::uint64_t>(a.standing_width) - 1);
        return true;
    };
    const auto sy = static_cast<std::uint64_t>(std::max<std::int64_t>(row, 0));
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (clip(m_one_bit_pixels, first, last)) {
        const PixelArray& a = m_one_bit_pixels;
        if (!m_lying) {
            set_bit_span(a.pixels + (a.file_height_px - 1 - sy) * a.row_stride, first, last);
        } else {
            // Down one file column: one bit a row stride apart.
            const auto mask = static_cast<std::uint8_t>(0x80u >> (sy % 8));
            std::uint8_t* byte = a.pixels + first * a.row_stride + sy / 8;
            for (std::uint64_t sx = first; sx <= last; ++sx, byte += a.row_stride)
                *byte = static_cast<std::uint8_t>(*byte | mask);
        }
    }
    if (clip(m_element_pixels, first, last)) {
        const PixelArray& a = m_element_pixels;
        const std::uint8_t value = element_byte(element);
        if (!m_lying) {
            std::memset(a.pixels + (a.file_height_px - 1 - sy) * a.row_stride + first, value,
                        static_cast<std::size_t>(last - first + 1));
        } else {
            std::uint8_t* byte = a.pixels + first * a.row_stride + sy;
            for (std::uint64_t sx = first; sx <= last; ++sx, byte += a.row_stride)
                *byte = value;
        }
    }
}

void ExportFiles::close_both()
{
    m_one_bit_pixels = PixelArray{};
    m_element_pixels = PixelArray{};
    std::optional<FileError> first_failure;
    const std::pair<std::optional<MappedFile>*, const std::string*> files[] = { { &m_element_file, &m_element_name },
                                                                                { &m_one_bit_file, &m_one_bit_name } };
    for (const auto& file : files) {
        std::optional<MappedFile>& slot = *file.first;
        if (!is_open(slot))
            continue;
        try {
            naming_failures(*file.second, [&] { slot->close(); });
        } catch (const FileError& failure) {
            if (!first_failure)
                first_failure = failure;
        }
    }
    if (first_failure)
        throw *first_failure;
}

void ExportFiles::abandon()
{
    m_one_bit_pixels = PixelArray{};
    m_element_pixels = PixelArray{};
    m_element_file.reset();
    m_one_bit_file.reset();
}

} // namespace domino
