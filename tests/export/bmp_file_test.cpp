// The two BMP files byte by byte: layouts and their refusals, the headers,
// where each plotted point lands (standing and lying), dropped points, long
// overlapping passes over more than one band, the files an abandoned export
// leaves, the replacement of an existing file, and what the pace of the
// writing is told and what a throw from it leaves.
#include "export/test_support.h"
#include "support/case_name.h"
#include "writers/bmp_files.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

using testing::Bytes;
using testing::read_bytes;
using testing::TempDirTest;

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------- layouts

struct LayoutCase {
    const char* name;
    BitmapSize size;
    float orientation;
    std::int32_t file_width_px;
    std::int32_t file_height_px;
    std::uint64_t one_bit_stride;
    std::uint64_t element_stride;
    std::uint64_t one_bit_size;
    std::uint64_t element_size;
};

TEST(BmpLayout, SizesOfBothFiles)
{
    const LayoutCase cases[] = {
        { "factory lying", { 99, 198 }, 1, 198, 99, 28, 200, 2834, 20878 },
        { "factory standing", { 99, 198 }, 0, 99, 198, 16, 100, 3230, 20878 },
        { "any non-zero orientation lies", { 99, 198 }, 0.5f, 198, 99, 28, 200, 2834, 20878 },
        { "1 wide", { 1, 2 }, 0, 1, 2, 4, 4, 70, 1086 },
        { "4 wide", { 4, 8 }, 0, 4, 8, 4, 4, 94, 1110 },
        { "5 wide", { 5, 10 }, 0, 5, 10, 4, 8, 102, 1158 },
        { "32 wide", { 32, 64 }, 0, 32, 64, 4, 32, 318, 3126 },
        { "33 wide", { 33, 66 }, 0, 33, 66, 8, 36, 590, 3454 },
        { "lying strides follow the file width", { 1, 2 }, 1, 2, 1, 4, 4, 66, 1082 },
        { "zero-width picture", { 0, 0 }, 0, 0, 0, 0, 0, 62, 1078 },
        { "zero width, rows of no bytes", { 0, 5 }, 0, 0, 5, 0, 0, 62, 1078 },
        { "fractions are rounded half to even", { 2.5f, 5.9f }, 0, 2, 6, 4, 4, 86, 1102 },
        { "a lying fraction rounds up", { 3.5f, 1.2f }, 1, 1, 4, 4, 4, 78, 1094 },
        { "negative zero is zero", { -0.0f, 0 }, 0, 0, 0, 0, 0, 62, 1078 },
        { "largest standing element file", { 46340, 92680 }, 0, 46340, 92680, 5796, 46340, 537173342, 4294792278 },
        { "widest side the format holds", { 2147483520.0f, 0 }, 0, 2147483520, 0, 268435440, 2147483520, 62, 1078 },
        { "lying swaps a zero height", { 2147483520.0f, 0 }, 1, 0, 2147483520, 0, 0, 62, 1078 },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BmpLayout> one_bit = one_bit_layout(c.size, c.orientation);
        const std::optional<BmpLayout> element = element_layout(c.size, c.orientation);
        ASSERT_TRUE(one_bit.has_value());
        ASSERT_TRUE(element.has_value());
        EXPECT_EQ(one_bit->file_width_px, c.file_width_px);
        EXPECT_EQ(one_bit->file_height_px, c.file_height_px);
        EXPECT_EQ(element->file_width_px, c.file_width_px);
        EXPECT_EQ(element->file_height_px, c.file_height_px);
        EXPECT_EQ(one_bit->row_stride, c.one_bit_stride);
        EXPECT_EQ(element->row_stride, c.element_stride);
        EXPECT_EQ(one_bit->data_offset, 62u);
        EXPECT_EQ(element->data_offset, 1078u);
        EXPECT_EQ(one_bit->file_size, c.one_bit_size);
        EXPECT_EQ(element->file_size, c.element_size);
    }
}

TEST(BmpLayout, RowStrideRoundsToWholeWords)
{
    struct StrideCase {
        std::uint64_t width_px;
        std::uint64_t one_bit;
        std::uint64_t eight_bit;
    };
    const StrideCase cases[] = {
        { 0, 0, 0 },   { 1, 4, 4 },   { 4, 4, 4 },     { 5, 4, 8 },      { 8, 4, 8 },
        { 32, 4, 32 }, { 33, 8, 36 }, { 99, 16, 100 }, { 198, 28, 200 },
    };
    for (const StrideCase& c : cases) {
        SCOPED_TRACE(c.width_px);
        EXPECT_EQ(row_stride_bytes(c.width_px, 1), c.one_bit);
        EXPECT_EQ(row_stride_bytes(c.width_px, 8), c.eight_bit);
    }
}

TEST(BmpLayout, RefusesWhatTheFormatCannotHold)
{
    struct RefusalCase {
        const char* name;
        BitmapSize size;
        bool one_bit_fits;
        bool element_fits;
    };
    const RefusalCase cases[] = {
        { "NaN width", { nan_value, 2 }, false, false },
        { "NaN height", { 2, nan_value }, false, false },
        { "infinite width", { inf_value, 0 }, false, false },
        { "minus infinity", { 2, -inf_value }, false, false },
        { "negative width", { -1, 2 }, false, false },
        { "negative fraction", { -0.5f, 0 }, false, false },
        { "side of 2^31", { 2147483648.0f, 0 }, false, false },
        { "huge", { 1e30f, 2e30f }, false, false },
        { "element file one row past 4 GiB", { 46344, 92688 }, true, false },
        { "one-bit file exactly 2^32 + 62 bytes", { 131072, 262144 }, false, false },
        { "largest one-bit standing picture", { 131040, 262080 }, true, false },
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const float orientation : { 0.0f, 1.0f }) {
            EXPECT_EQ(one_bit_layout(c.size, orientation).has_value(), c.one_bit_fits);
            EXPECT_EQ(element_layout(c.size, orientation).has_value(), c.element_fits);
        }
    }
    EXPECT_EQ(one_bit_layout({ 131040, 262080 }, 0)->file_size, 4292870462u);
}

// ---------------------------------------------------------------- headers

// The pair for the picture under the two names.
BmpPair pair_for(const BitmapSize& size, float orientation, const std::string& element_name = "eight.bmp",
                 const std::string& one_bit_name = "one.bmp")
{
    return BmpPair{ element_name, element_layout(size, orientation).value(), one_bit_name,
                    one_bit_layout(size, orientation).value(), is_lying(orientation) };
}

class BmpFileTest : public TempDirTest {
protected:
    // Writes the pair for the picture, returns the chosen file's bytes.
    Bytes write_file(bool one_bit, const BitmapSize& size, float orientation)
    {
        ExportFiles files;
        files.open(pair_for(size, orientation), palette, unpaced);
        files.close_both(unpaced);
        return read_bytes(one_bit ? "one.bmp" : "eight.bmp");
    }

    PaletteGenerator palette;
    BmpWritePace unpaced; // writes at once, tells nobody
};

const Bytes one_bit_palette = { 0x14, 0x14, 0x14, 0x00, 0xFF, 0xFF, 0xFF, 0x00 };

struct HeaderCase {
    const char* name;
    bool one_bit;
    BitmapSize size;
    float orientation;
    std::size_t file_size;
    Bytes header; // the 54 bytes of both headers
};

TEST_F(BmpFileTest, HeadersAreWrittenFieldByField)
{
    // Laid out by hand: fourteen header bytes a line, the file header first.
    // clang-format off
    const HeaderCase cases[] = {
        { "one-bit, factory lying (198 x 99)", true, { 99, 198 }, 1, 2834,
          { 0x42, 0x4D, 0x12, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00,
            0x28, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD4, 0x0A, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00,
            0x12, 0x0B, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00 } },
        { "one-bit, factory standing (99 x 198)", true, { 99, 198 }, 0, 3230,
          { 0x42, 0x4D, 0x9E, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00,
            0x28, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x0C, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00,
            0x12, 0x0B, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00 } },
        { "element, factory lying (198 x 99)", false, { 99, 198 }, 1, 20878,
          { 0x42, 0x4D, 0x8E, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x04, 0x00, 0x00,
            0x28, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x58, 0x4D, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00,
            0x12, 0x0B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 } },
        { "element, factory standing (99 x 198)", false, { 99, 198 }, 0, 20878,
          { 0x42, 0x4D, 0x8E, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x04, 0x00, 0x00,
            0x28, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00, 0xC6, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x58, 0x4D, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00,
            0x12, 0x0B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 } },
        { "one-bit, zero width: headers only", true, { 0, 0 }, 0, 62,
          { 0x42, 0x4D, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00,
            0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00,
            0x12, 0x0B, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00 } },
        { "element, zero width: headers only", false, { 0, 0 }, 1, 1078,
          { 0x42, 0x4D, 0x36, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x04, 0x00, 0x00,
            0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00,
            0x12, 0x0B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 } },
    };
    // clang-format on
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = write_file(c.one_bit, c.size, c.orientation);
        ASSERT_EQ(bytes.size(), c.file_size);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), c.header);
        const std::size_t data_offset = c.one_bit ? 62 : 1078;
        if (c.one_bit)
            EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 62), one_bit_palette);
        else
            EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 58), Bytes(4, 0)) << "entry 0 is black";
        for (std::size_t i = 57; i < data_offset; i += 4)
            EXPECT_EQ(bytes[i], 0) << "reserved byte of palette entry at " << i;
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(data_offset), bytes.end()),
                  Bytes(c.file_size - data_offset, 0))
            << "pixel array all zero";
    }
}

TEST_F(BmpFileTest, LongerExistingFileIsReplacedAtExactSize)
{
    testing::write_bytes("dom1_34.bmp", Bytes(50000, 0xAB));
    testing::write_bytes("dom4_34.bmp", Bytes(50000, 0xCD));
    const BitmapSize size{ 99, 198 };
    ExportFiles files;
    files.open(pair_for(size, 1, "dom4_34.bmp", "dom1_34.bmp"), palette, unpaced);
    files.close_both(unpaced);

    const Bytes one_bit = read_bytes("dom1_34.bmp");
    const Bytes element = read_bytes("dom4_34.bmp");
    ASSERT_EQ(one_bit.size(), 2834u);
    ASSERT_EQ(element.size(), 20878u);
    EXPECT_EQ(testing::le32_at(one_bit, 2), 2834u);
    EXPECT_EQ(Bytes(one_bit.begin() + 62, one_bit.end()), Bytes(2834 - 62, 0));
    EXPECT_EQ(Bytes(element.begin() + 1078, element.end()), Bytes(20878 - 1078, 0));
}

// ---------------------------------------------------------------- plotting

struct PlotPoint {
    float x;
    float y;
    int element_counter;
};

struct PlotCase {
    const char* name;
    BitmapSize size;
    float orientation;
    std::vector<PlotPoint> points;
    std::map<std::size_t, std::uint8_t> one_bit_bytes; // every non-zero pixel byte
    std::map<std::size_t, std::uint8_t> element_bytes;
};

// A lopsided standing picture: 13 x 26, one-bit rows of 4 bytes, element rows
// of 16 bytes; the last file row (the top picture row) starts at 62 + 25 x 4
// = 162 and 1078 + 25 x 16 = 1478.
const BitmapSize odd_standing{ 13, 26 };
// Lying 14 x 7 from a standing 7 x 14: one-bit rows of 4, element rows of 16.
const BitmapSize odd_lying{ 7, 14 };
const BitmapSize factory{ 99, 198 };

TEST_F(BmpFileTest, PointsLandOnTheirBitAndByte)
{
    // Laid out by hand: a name, then its points and expected bytes on the next line.
    // clang-format off
    const PlotCase cases[] = {
        { "(0.7, 0.2): column 0 of the top row, first byte of the last file row",
          odd_standing, 0, { { 0.7f, 0.2f, 1 } }, { { 162, 0x80 } }, { { 1478, 1 } } },
        { "(9.99, 3.0): column 9, bit 6 of byte 1 of its row",
          odd_standing, 0, { { 9.99f, 3.0f, 5 } }, { { 62 + 22 * 4 + 1, 0x40 } }, { { 1078 + 22 * 16 + 9, 5 } } },
        { "two points of one byte set both bits",
          odd_standing, 0, { { 0, 0, 1 }, { 7, 0, 2 } }, { { 162, 0x81 } }, { { 1478, 1 }, { 1485, 2 } } },
        { "the same pixel twice; the later element wins",
          odd_standing, 0, { { 3, 4, 2 }, { 3.5f, 4.9f, 3 } }, { { 62 + 21 * 4, 0x10 } }, { { 1078 + 21 * 16 + 3, 3 } } },
        { "0.0 and width - 0.01 are plotted, in the bottom row too",
          odd_standing, 0, { { 0.0f, 25.5f, 1 }, { 12.99f, 0, 4 } },
          { { 62, 0x80 }, { 163, 0x08 } }, { { 1078, 1 }, { 1478 + 12, 4 } } },
        { "floored towards minus infinity: (-0.5, 2.7) is dropped, (3.9, -0.0) is column 3 of the top row",
          odd_standing, 0, { { -0.5f, 2.7f, 1 }, { 3.9f, -0.0f, 2 } }, { { 162, 0x10 } }, { { 1478 + 3, 2 } } },
        { "lying: a point turned past the picture is dropped, (7.5, 1) as (7, 1)",
          odd_lying, 1, { { 7.5f, 1, 1 }, { 6.9f, 1.2f, 2 } }, { { 62 + 6 * 4, 0x40 } }, { { 1078 + 6 * 16 + 1, 2 } } },
        { "points outside the picture are dropped",
          odd_standing, 0,
          { { -0.5f, 3, 1 }, { 3, -0.5f, 1 }, { 13, 0, 1 }, { 13.5f, 0, 1 }, { 0, 26, 1 }, { 12.99f, 26.1f, 1 } },
          {}, {} },
        { "non-finite and huge points are dropped",
          odd_standing, 0,
          { { nan_value, 1, 1 }, { 1, nan_value, 1 }, { inf_value, 1, 1 }, { 1, -inf_value, 1 },
            { 1e30f, 1, 1 }, { -1e30f, 1, 1 }, { 1, 3e9f, 1 } },
          {}, {} },
        { "element counters outside a byte are clamped",
          odd_standing, 0, { { 1, 0, 300 }, { 2, 0, -5 }, { 3, 0, 17 } },
          { { 162, 0x70 } }, { { 1479, 255 }, { 1481, 17 } } },
        { "lying, file height 99: (0, 0) to column 0 of the bottom row",
          factory, 1, { { 0, 0, 1 } }, { { 62, 0x80 } }, { { 1078, 1 } } },
        { "lying, file height 99: (98, 0) to column 0 of the top row",
          factory, 1, { { 98.5f, 0.3f, 2 } }, { { 62 + 98 * 28, 0x80 } }, { { 1078 + 98 * 200, 2 } } },
        { "lying: standing (x, y) to column y, row x from the bottom",
          odd_lying, 1, { { 5.2f, 2.9f, 3 }, { 0, 13, 4 } },
          { { 62 + 5 * 4, 0x20 }, { 62 + 1, 0x04 } }, { { 1078 + 5 * 16 + 2, 3 }, { 1078 + 13, 4 } } },
        { "lying: the standing picture's edges are still dropped",
          odd_lying, 1, { { 7, 0, 1 }, { 0, 14, 1 }, { -0.5f, 0, 1 }, { 0, -0.5f, 1 }, { nan_value, 0, 1 } },
          {}, {} },
        { "standing factory picture: top-left and bottom-right pixels",
          factory, 0, { { 0, 0, 1 }, { 98.9f, 197.9f, 2 } },
          { { 62 + 197 * 16, 0x80 }, { 62 + 12, 0x20 } }, { { 1078 + 197 * 100, 1 }, { 1078 + 98, 2 } } },
    };
    // clang-format on
    for (const PlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExportFiles files;
        const BmpLayout element = element_layout(c.size, c.orientation).value();
        const BmpLayout one_bit = one_bit_layout(c.size, c.orientation).value();
        files.open(pair_for(c.size, c.orientation), palette, unpaced);
        for (const PlotPoint& point : c.points) {
            files.plot_step(StepPoint{ point.x, point.y }, point.element_counter);
        }
        files.close_both(unpaced);

        const Bytes one_bit_bytes = read_bytes("one.bmp");
        const Bytes element_bytes = read_bytes("eight.bmp");
        ASSERT_EQ(one_bit_bytes.size(), one_bit.file_size);
        ASSERT_EQ(element_bytes.size(), element.file_size);
        EXPECT_EQ(Bytes(one_bit_bytes.begin() + 54, one_bit_bytes.begin() + 62), one_bit_palette);
        for (std::size_t offset = 62; offset < one_bit_bytes.size(); ++offset) {
            const auto expected = c.one_bit_bytes.find(offset);
            EXPECT_EQ(one_bit_bytes[offset], expected == c.one_bit_bytes.end() ? 0 : expected->second)
                << "one-bit byte " << offset;
        }
        for (std::size_t offset = 1078; offset < element_bytes.size(); ++offset) {
            const auto expected = c.element_bytes.find(offset);
            EXPECT_EQ(element_bytes[offset], expected == c.element_bytes.end() ? 0 : expected->second)
                << "element byte " << offset;
        }
    }
}

// A run of columns of one standing row gives the bytes of its points plotted
// one by one: whole bytes and partial ones of the one-bit row, clipped at
// both edges, and down a file column when lying.
TEST_F(BmpFileTest, RunsGiveThePixelsOfTheirPoints)
{
    struct RunCase {
        const char* name;
        BitmapSize size;
        float orientation;
        std::int64_t row;
        std::int64_t first_column;
        std::int64_t last_column;
    };
    const RunCase cases[] = {
        { "standing, inside one byte", { 40, 80 }, 0, 3, 2, 5 },
        { "standing, across whole bytes", { 40, 80 }, 0, 79, 3, 36 },
        { "standing, a single column", { 40, 80 }, 0, 0, 39, 39 },
        { "standing, clipped at both edges", { 40, 80 }, 0, 10, -5, 45 },
        { "standing, a row outside the picture", { 40, 80 }, 0, 80, 0, 10 },
        { "standing, left of the picture", { 40, 80 }, 0, 4, -9, -1 },
        { "lying, down a file column", odd_lying, 1, 5, 0, 13 },
        { "lying, clipped", odd_lying, 1, 2, -3, 20 },
        { "lying, a row outside the picture", odd_lying, 1, 7, 0, 3 },
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpLayout element = element_layout(c.size, c.orientation).value();
        const BmpLayout one_bit = one_bit_layout(c.size, c.orientation).value();
        ExportFiles by_points;
        by_points.open(pair_for(c.size, c.orientation, "points8.bmp", "points1.bmp"), palette, unpaced);
        for (std::int64_t column = c.first_column; column <= c.last_column; ++column)
            by_points.plot_step(StepPoint{ static_cast<float>(column) + 0.5f, static_cast<float>(c.row) + 0.25f }, 9);
        by_points.close_both(unpaced);
        ExportFiles by_run;
        by_run.open(pair_for(c.size, c.orientation, "run8.bmp", "run1.bmp"), palette, unpaced);
        by_run.plot_run(c.row, c.first_column, c.last_column, 9);
        by_run.close_both(unpaced);

        const Bytes points_one_bit = read_bytes("points1.bmp");
        const Bytes run_one_bit = read_bytes("run1.bmp");
        ASSERT_EQ(run_one_bit.size(), one_bit.file_size);
        EXPECT_EQ(run_one_bit, points_one_bit);
        // The element files differ in their palettes only; their pixels agree.
        const Bytes points_element = read_bytes("points8.bmp");
        const Bytes run_element = read_bytes("run8.bmp");
        ASSERT_EQ(run_element.size(), element.file_size);
        EXPECT_EQ(Bytes(run_element.begin() + 1078, run_element.end()),
                  Bytes(points_element.begin() + 1078, points_element.end()));
    }
    // Written out for one case: standing 40 x 80, row 79 (the first file
    // row), columns 3 to 36: bits 3 to 7 of byte 0, bytes 1 to 3 whole, bits
    // 0 to 4 of byte 4.
    ExportFiles files;
    files.open(pair_for({ 40, 80 }, 0), palette, unpaced);
    files.plot_run(79, 3, 36, 4);
    files.close_both(unpaced);
    const Bytes bits = read_bytes("one.bmp");
    EXPECT_EQ(Bytes(bits.begin() + 62, bits.begin() + 70), (Bytes{ 0x1F, 0xFF, 0xFF, 0xFF, 0xF8, 0, 0, 0 }));
    const Bytes elements = read_bytes("eight.bmp");
    EXPECT_EQ(elements[1078 + 2], 0);
    EXPECT_EQ(elements[1078 + 3], 4);
    EXPECT_EQ(elements[1078 + 36], 4);
    EXPECT_EQ(elements[1078 + 37], 0);
}

// Overlapping rectangles of passes along the standing x axis, the later
// element over the earlier, some reaching past the picture: lying, every pass
// runs down a column of the files. The files must hold what plotting the
// points one by one in their order gives, computed here from the layouts;
// every second rectangle goes in as runs of its rows, so runs and single
// points must agree where they overlap.
TEST_F(BmpFileTest, LongOverlappingPassesEndAsPlottedInOrder)
{
    struct Rectangle {
        float x0;
        float y0;
        int columns;
        int rows;
        int element_counter;
    };
    const Rectangle rectangles[] = {
        { 100.3f, 200.6f, 700, 280, 1 },
        { 750.5f, 350.2f, 800, 300, 2 },  // over the first, and past the right edge
        { -40.7f, 2700.9f, 300, 400, 3 }, // past the left and the bottom edge
        { 700.0f, 300.0f, 200, 200, 4 },  // over both of the first two
    };
    const BitmapSize size{ 1500, 3000 };
    for (const float orientation : { 0.0f, 1.0f }) {
        SCOPED_TRACE(orientation == 0 ? "standing" : "lying");
        const BmpLayout element = element_layout(size, orientation).value();
        const BmpLayout one_bit = one_bit_layout(size, orientation).value();
        ASSERT_GT(element.file_size, band_budget_bytes) << "should span more than one band";

        // The model: each point floored, turned for the lying layout, set.
        const std::int64_t width = element.file_width_px;
        const std::int64_t height = element.file_height_px;
        const std::uint64_t element_stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
        const std::uint64_t one_bit_stride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
        Bytes expected_element(element.file_size - 1078, 0);
        Bytes expected_one_bit(one_bit.file_size - 62, 0);
        std::uint64_t points = 0;

        ExportFiles files;
        files.open(pair_for(size, orientation), palette, unpaced);
        for (std::size_t index = 0; index < std::size(rectangles); ++index) {
            const Rectangle& r = rectangles[index];
            const bool as_runs = index % 2 == 1;
            for (int row = 0; row < r.rows; ++row) {
                if (as_runs) {
                    const auto first = static_cast<std::int64_t>(std::floor(r.x0));
                    files.plot_run(static_cast<std::int64_t>(std::floor(r.y0 + static_cast<float>(row))), first,
                                   first + r.columns - 1, r.element_counter);
                }
                for (int column = 0; column < r.columns; ++column) {
                    const float x = r.x0 + static_cast<float>(column);
                    const float y = r.y0 + static_cast<float>(row);
                    if (!as_runs)
                        files.plot_step(StepPoint{ x, y }, r.element_counter);
                    ++points;

                    const auto standing_x = static_cast<std::int64_t>(std::floor(x));
                    const auto standing_y = static_cast<std::int64_t>(std::floor(y));
                    // Lying: column y, row x counted from the bottom.
                    const std::int64_t file_column = orientation == 0 ? standing_x : standing_y;
                    const std::int64_t rows_below = orientation == 0 ? height - 1 - standing_y : standing_x;
                    if (file_column < 0 || file_column >= width || rows_below < 0 || rows_below >= height)
                        continue;
                    const auto c = static_cast<std::uint64_t>(file_column);
                    const auto b = static_cast<std::uint64_t>(rows_below);
                    expected_element[b * element_stride + c] = static_cast<std::uint8_t>(r.element_counter);
                    expected_one_bit[b * one_bit_stride + c / 8] |= static_cast<std::uint8_t>(0x80u >> (c % 8));
                }
            }
        }
        ASSERT_GT(points, 500000u);
        files.close_both(unpaced);

        const Bytes element_bytes = read_bytes("eight.bmp");
        const Bytes one_bit_bytes = read_bytes("one.bmp");
        ASSERT_EQ(element_bytes.size(), element.file_size);
        ASSERT_EQ(one_bit_bytes.size(), one_bit.file_size);
        EXPECT_EQ(testing::le32_at(element_bytes, 2), element.file_size) << "the header stays";
        EXPECT_EQ(Bytes(one_bit_bytes.begin() + 54, one_bit_bytes.begin() + 62), one_bit_palette);
        // Compared whole first, cheaply; the first differing byte is named.
        const auto first_difference = [](const Bytes& got, std::size_t data_offset, const Bytes& expected) {
            const Bytes pixels(got.begin() + static_cast<std::ptrdiff_t>(data_offset), got.end());
            if (pixels == expected)
                return std::string("none");
            const auto at = std::mismatch(pixels.begin(), pixels.end(), expected.begin()).first;
            const auto offset = static_cast<std::size_t>(at - pixels.begin());
            return "pixel byte " + std::to_string(offset) + ": " + std::to_string(pixels[offset]) + " instead of " +
                   std::to_string(expected[offset]);
        };
        EXPECT_EQ(first_difference(element_bytes, 1078, expected_element), "none");
        EXPECT_EQ(first_difference(one_bit_bytes, 62, expected_one_bit), "none");
    }
}

TEST_F(BmpFileTest, AbandonedFilesLeaveTheEarlierFilesAndNoTemporary)
{
    // The way out after a failure: no close. Nothing of this export may
    // carry a final name; the files an earlier export left stay byte for
    // byte, and no temporary is left beside them.
    const Bytes earlier_one_bit = { 'o', 'l', 'd', '1' };
    const Bytes earlier_element = { 'o', 'l', 'd', '4', 0 };
    testing::write_bytes("one.bmp", earlier_one_bit);
    testing::write_bytes("eight.bmp", earlier_element);
    {
        ExportFiles files;
        files.open(pair_for(odd_standing, 0), palette, unpaced);
        for (const PlotPoint& point : { PlotPoint{ 0.7f, 0.2f, 1 }, PlotPoint{ 9.99f, 3.0f, 5 } }) {
            files.plot_step(StepPoint{ point.x, point.y }, point.element_counter);
        }
        files.abandon();
        EXPECT_FALSE(files.any_open());
        // Nothing is open any more: a plot now writes nothing, a close nothing.
        files.plot_step(StepPoint{ 1, 0 }, 7);
        EXPECT_NO_THROW(files.close_both(unpaced));
    }
    EXPECT_EQ(read_bytes("one.bmp"), earlier_one_bit);
    EXPECT_EQ(read_bytes("eight.bmp"), earlier_element);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ "eight.bmp", "one.bmp" }));
}

TEST_F(BmpFileTest, PlotsWithoutOpenFilesWriteNothing)
{
    ExportFiles files;
    files.plot_step(StepPoint{ 0, 0 }, 1);
    EXPECT_NO_THROW(files.close_both(unpaced));

    files.open(pair_for(odd_standing, 0), palette, unpaced);
    files.close_both(unpaced);
    files.plot_step(StepPoint{ 0, 0 }, 1);
    EXPECT_NO_THROW(files.close_both(unpaced));
    const Bytes one_bit = read_bytes("one.bmp");
    EXPECT_EQ(one_bit.at(162), 0) << "a plot after closing changed the file";
    EXPECT_EQ(read_bytes("eight.bmp").at(1478), 0);
}

// ---------------------------------------------------------------- the pace

// Told what the writing of the pair tells its pace, in order; throws Stopped
// at the chosen event (counted from 0), as a closed window does.
class RecordingPace final : public BmpWritePace {
public:
    struct Stopped {};

    explicit RecordingPace(std::optional<std::size_t> stop_at = std::nullopt)
        : m_stop_at(stop_at)
    {
    }

    void file_created(const std::string& name) override
    {
        created.push_back(name);
        note("created " + name);
    }
    void band_written(const BmpWriteProgress& progress) override
    {
        note("band: " + std::to_string(progress.bytes_done) + " of " + std::to_string(progress.bytes_total) +
             " bytes, " + std::to_string(progress.points) + " points");
    }
    void run_blocking(const std::function<void()>& blocking) override
    {
        blocking();
        note("flushed");
    }

    std::vector<std::string> created;
    std::vector<std::string> events;

private:
    void note(const std::string& event)
    {
        events.push_back(event);
        if (m_stop_at && events.size() == *m_stop_at + 1)
            throw Stopped{};
    }

    std::optional<std::size_t> m_stop_at;
};

TEST_F(BmpFileTest, CreationObserverSeesEachFileInOrder)
{
    RecordingPace pace;
    ExportFiles files;
    files.open(pair_for(odd_standing, 0, "b.bmp", "a.bmp"), palette, pace);
    files.close_both(pace);
    EXPECT_EQ(pace.created, (std::vector<std::string>{ "b.bmp", "a.bmp" }));
}

// The element file is created at the open, written whole and put in place
// before the one-bit file is created; each band and each flush goes through
// the pace, the progress counting the bytes of both files and the recorded
// points (a run of three columns and a point: four).
TEST_F(BmpFileTest, PaceIsToldOfEveryFileBandAndFlushInFileOrder)
{
    RecordingPace pace;
    ExportFiles files;
    files.open(pair_for(odd_standing, 0), palette, pace);
    files.plot_run(2, 4, 6, 1);
    files.plot_step(StepPoint{ 1, 1 }, 2);
    files.close_both(pace);
    // 13 x 26: element rows of 16 bytes, one-bit rows of 4; one band each.
    EXPECT_EQ(pace.events,
              (std::vector<std::string>{ "created eight.bmp", "band: 416 of 520 bytes, 4 points", "flushed",
                                         "created one.bmp", "band: 520 of 520 bytes, 4 points", "flushed" }));
    EXPECT_EQ(read_bytes("eight.bmp").size(), 1494u);
    EXPECT_EQ(read_bytes("one.bmp").size(), 166u);
}

// Whatever the pace throws ends the writing at once: the file not yet in
// place is removed and the earlier file of its name stays, while an element
// file already in place stays whole; no temporary is left and nothing is
// open.
struct PaceStopCase {
    const char* name;
    std::size_t stop_at; // the event of PaceIsToldOfEveryFileBandAndFlushInFileOrder
    bool element_in_place;
};

void PrintTo(const PaceStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class PaceStopTest : public BmpFileTest, public ::testing::WithParamInterface<PaceStopCase> {};

TEST_P(PaceStopTest, RemovesWhatIsNotInPlace)
{
    const PaceStopCase& c = GetParam();
    const Bytes earlier_one_bit = { 'o', 'l', 'd', '1' };
    const Bytes earlier_element = { 'o', 'l', 'd', '4', 0 };
    testing::write_bytes("one.bmp", earlier_one_bit);
    testing::write_bytes("eight.bmp", earlier_element);
    RecordingPace pace(c.stop_at);
    ExportFiles files;
    const auto write_pair = [&] {
        files.open(pair_for(odd_standing, 0), palette, pace);
        files.plot_step(StepPoint{ 1, 1 }, 2);
        files.close_both(pace);
    };
    EXPECT_THROW(write_pair(), RecordingPace::Stopped);
    EXPECT_EQ(pace.events.size(), c.stop_at + 1) << "the writing went on after the throw";
    EXPECT_FALSE(files.any_open());
    EXPECT_EQ(read_bytes("one.bmp"), earlier_one_bit);
    if (c.element_in_place)
        EXPECT_EQ(read_bytes("eight.bmp").size(), 1494u);
    else
        EXPECT_EQ(read_bytes("eight.bmp"), earlier_element);
    EXPECT_EQ(file_names(), (std::vector<std::string>{ "eight.bmp", "one.bmp" })) << "a temporary is left";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Moments, PaceStopTest,
    ::testing::Values(PaceStopCase{ "element_file_created", 0, false },
                      PaceStopCase{ "element_band_written", 1, false },
                      PaceStopCase{ "element_file_flushed", 2, false },
                      PaceStopCase{ "one_bit_file_created", 3, true },
                      PaceStopCase{ "one_bit_band_written", 4, true },
                      PaceStopCase{ "one_bit_file_flushed", 5, true }),
    testing::case_name<PaceStopCase>);
// clang-format on

} // namespace
} // namespace domino
