// The two BMP files of an export: their layouts and the guard against
// pictures the format cannot hold, the header written field by field, the
// palettes, and the two pixel plots that change single bytes of the open
// files. Nothing is assembled in memory; every byte goes through
// MappedFile::set_byte (or or_byte, for a bit of the one-bit file) of
// console/, which queues it and applies it in offset order.
#include "bitmap/export.h"

#include "base/numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace domino {

namespace {

// The stored numbers of the header.
enum class BitsPerPixel : std::uint16_t { one = 1, eight = 8 };
enum class HeaderBytes : std::uint64_t { file_header = 14, info_header = 40, both = 54 };
constexpr std::uint64_t palette_entry_bytes = 4;  // blue, green, red, reserved
constexpr std::uint32_t resolution_px_per_m = 2834; // whatever the milling head
constexpr std::uint16_t bmp_signature = 0x4D42;   // "BM", little-endian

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
    if (orientation != 0.0f)
        std::swap(width, height);

    BmpLayout layout;
    layout.file_width_px = static_cast<std::int32_t>(*width);
    layout.file_height_px = static_cast<std::int32_t>(*height);
    layout.row_stride = row_stride_bytes(static_cast<std::uint64_t>(*width),
                                         static_cast<std::uint16_t>(bits));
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

    void field(std::string_view name, Width width, std::uint64_t value)
    {
        const int bytes = static_cast<int>(width);
        // The layouts keep every value within its field; a value that does
        // not fit is a broken invariant, never a truncated header.
        if (value >> (8 * bytes) != 0)
            throw std::logic_error("BMP header field '" + std::string(name) + "' out of range");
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
    header.field("horizontal resolution", W::u32, resolution_px_per_m);
    header.field("vertical resolution", W::u32, resolution_px_per_m);
    header.field("colours used", W::u32, colours);
    header.field("important colours", W::u32, colours);
    if (header.offset() != header_bytes(HeaderBytes::both))
        throw std::logic_error("BMP header of the wrong length");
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

// A pixel of the file picture, counted from its top-left corner.
struct FilePixel {
    std::uint64_t column = 0;
    std::uint64_t row_from_top = 0;
};

// The pixel at floored coordinates, or nothing outside the picture. NaN and
// infinities fail the tests, so no out-of-range value becomes an integer.
std::optional<FilePixel> pixel_inside(const BmpLayout& layout, float plot_x, float plot_y)
{
    const double x = plot_x;
    const double y = plot_y;
    if (!(x >= 0 && x <= static_cast<double>(layout.file_width_px) - 1 && y >= 0 &&
          y <= static_cast<double>(layout.file_height_px) - 1))
        return std::nullopt;
    const std::optional<std::int64_t> column = checked_int64(x);
    const std::optional<std::int64_t> row = checked_int64(y);
    if (!column || !row)
        return std::nullopt;
    return FilePixel{ static_cast<std::uint64_t>(*column), static_cast<std::uint64_t>(*row) };
}

// Offset of the row holding `pixel`: the file stores the bottom row first.
std::uint64_t row_offset(const BmpLayout& layout, const FilePixel& pixel)
{
    const std::uint64_t rows_below = static_cast<std::uint64_t>(layout.file_height_px) - 1 - pixel.row_from_top;
    return layout.data_offset + rows_below * layout.row_stride;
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

void ExportFiles::create_element_file(const std::string& name, const BmpLayout& layout,
                                      PaletteGenerator& palette)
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
}

void ExportFiles::start_one_bit_file(const std::string& name, const BmpLayout& layout, float orientation)
{
    m_one_bit_layout = BmpLayout{};
    MappedFile& file = create_in(m_one_bit_file, name, layout.file_size);
    m_one_bit_layout = layout;
    m_lying = orientation != 0.0f;
    if (m_creation_observer)
        m_creation_observer(name);
    write_header(file, layout, BitsPerPixel::one);

    // Entry 0 a very dark grey (the background), entry 1 white (tool path).
    constexpr std::array<std::uint8_t, 8> palette_bytes = { 20, 20, 20, 0, 255, 255, 255, 0 };
    std::uint64_t offset = header_bytes(HeaderBytes::both);
    for (const std::uint8_t value : palette_bytes)
        file.set_byte(offset++, value);
}

void ExportFiles::plot_one_bit(float& plot_x, float& plot_y)
{
    plot_x = std::floor(plot_x);
    plot_y = std::floor(plot_y);
    if (m_lying) {
        // A quarter turn counter-clockwise: the standing top edge becomes the
        // left edge. Stored back before the bounds test, as the element plot
        // takes the point as this plot leaves it.
        const float standing_x = plot_x;
        plot_x = plot_y;
        plot_y = to_single(static_cast<double>(m_one_bit_layout.file_height_px) - 1 - double{ standing_x });
    }
    const std::optional<FilePixel> pixel = pixel_inside(m_one_bit_layout, plot_x, plot_y);
    if (!pixel || !is_open(m_one_bit_file))
        return;
    const std::uint64_t offset = row_offset(m_one_bit_layout, *pixel) + pixel->column / 8;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (pixel->column % 8));
    // Queued as an or: the bits of earlier points in the byte stay.
    naming_failures(m_one_bit_name, [&] { m_one_bit_file->or_byte(offset, mask); });
}

void ExportFiles::plot_eight_bit(float& plot_x, float& plot_y, int element_counter)
{
    // Once per step: the element plot follows the one-bit plot of every point.
    if (m_keep_alive_console != nullptr && ++m_plots_since_keep_alive >= plots_per_keep_alive) {
        m_plots_since_keep_alive = 0;
        m_keep_alive_console->keep_alive();
        m_points_plotted += plots_per_keep_alive;
        if (m_progress_observer != nullptr)
            m_progress_observer->tile_progress(m_points_plotted);
    }
    plot_x = std::floor(plot_x);
    plot_y = std::floor(plot_y);
    const std::optional<FilePixel> pixel = pixel_inside(m_element_layout, plot_x, plot_y);
    if (!pixel || !is_open(m_element_file))
        return;
    const std::uint64_t offset = row_offset(m_element_layout, *pixel) + pixel->column;
    naming_failures(m_element_name, [&] {
        m_element_file->set_byte(offset, static_cast<std::uint8_t>(std::clamp(element_counter, 0, 255)));
    });
}

void ExportFiles::close_both()
{
    std::optional<FileError> first_failure;
    const std::pair<std::optional<MappedFile>*, const std::string*> files[] = {
        { &m_element_file, &m_element_name }, { &m_one_bit_file, &m_one_bit_name }
    };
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
    m_element_file.reset();
    m_one_bit_file.reset();
}

} // namespace domino
