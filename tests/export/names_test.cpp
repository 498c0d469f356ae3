// The palette generator and the element palette it fills, the digit of a pip
// count and the three file names, which the tile frame holds beside its size.
#include "export/names.h"

#include "export/test_support.h"
#include "export/tile_frame.h"
#include "writers/bmp_files.h"
#include "writers/palette.h"

#include <array>
#include <limits>

#include <gtest/gtest.h>

namespace domino {
namespace {

using testing::Bytes;
using testing::read_bytes;

// ---------------------------------------------------------------- palette

TEST(PaletteGenerator, FollowsItsSequenceFromTheStartState)
{
    PaletteGenerator generator;
    EXPECT_EQ(generator.rng_state, 327680u);
    EXPECT_EQ(generator.next_random(), 11837123.0f / 16777216.0f);
    EXPECT_EQ(generator.rng_state, 11837123u);

    // Every value is the state over 2^24 and every byte the state's top eight
    // bits, across a long run (both stay below their limits).
    PaletteGenerator bytes;
    PaletteGenerator values;
    for (int i = 0; i < 100000; ++i) {
        const std::uint8_t byte = bytes.next_palette_byte();
        const float value = values.next_random();
        ASSERT_LT(values.rng_state, 16777216u);
        ASSERT_EQ(value, static_cast<float>(values.rng_state) / 16777216.0f);
        ASSERT_LT(value, 1.0f);
        ASSERT_EQ(byte, static_cast<std::uint8_t>(value * 256.0f)) << "draw " << i;
    }
}

TEST(PaletteGenerator, HandlesAnyStoredState)
{
    // A state beyond 24 bits (never produced, but a public field) must not
    // overflow the arithmetic and comes back into range at once.
    PaletteGenerator generator;
    generator.rng_state = 0xFFFFFFFFu;
    generator.next_random();
    EXPECT_EQ(generator.rng_state, 12999366u);
}

class ElementPaletteTest : public testing::TempDirTest {
protected:
    // Writes the pair of a 3 x 6 picture, returns the element file's bytes.
    Bytes write_element_file(const std::string& name)
    {
        ExportFiles files;
        BmpWritePace unpaced;
        files.open(BmpPair{ name, element_layout({ 3, 6 }, 0).value(), "one_" + name,
                            one_bit_layout({ 3, 6 }, 0).value(), false },
                   palette, unpaced);
        files.close_both(unpaced);
        return read_bytes(name);
    }

    static std::array<std::uint8_t, 4> entry(const Bytes& file, std::size_t index)
    {
        const std::size_t at = 54 + 4 * index;
        return { file.at(at), file.at(at + 1), file.at(at + 2), file.at(at + 3) };
    }

    PaletteGenerator palette;
};

TEST_F(ElementPaletteTest, FirstAndSecondFileOfARun)
{
    using Entry = std::array<std::uint8_t, 4>;
    const Bytes first = write_element_file("first.bmp");
    EXPECT_EQ(entry(first, 0), (Entry{ 0, 0, 0, 0 }));
    EXPECT_EQ(entry(first, 1), (Entry{ 180, 136, 148, 0 }));
    EXPECT_EQ(entry(first, 2), (Entry{ 74, 77, 198, 0 }));
    EXPECT_EQ(entry(first, 3), (Entry{ 3, 194, 208, 0 }));
    EXPECT_EQ(entry(first, 255), (Entry{ 100, 210, 68, 0 }));

    // Exactly 765 draws per file: the second continues where the first ended.
    PaletteGenerator reference;
    for (int i = 0; i < 765; ++i)
        reference.next_random();
    EXPECT_EQ(palette.rng_state, reference.rng_state);

    const Bytes second = write_element_file("second.bmp");
    EXPECT_EQ(entry(second, 0), (Entry{ 0, 0, 0, 0 }));
    EXPECT_EQ(entry(second, 1), (Entry{ 173, 101, 213, 0 }));

    // Every entry in file order is the next three bytes of the sequence.
    PaletteGenerator replay;
    for (const Bytes* file : { &first, &second }) {
        for (std::size_t index = 1; index < 256; ++index) {
            const Entry expected{ replay.next_palette_byte(), replay.next_palette_byte(), replay.next_palette_byte(),
                                  0 };
            ASSERT_EQ(entry(*file, index), expected) << "entry " << index;
        }
    }
}

// ---------------------------------------------------------------- names

TEST(PipDigit, LastCharacterOfThePlainNumber)
{
    struct DigitCase {
        float pip_count;
        char digit;
    };
    const DigitCase cases[] = {
        { 0, '0' },
        { 3, '3' },
        { 8, '8' },
        { 10, '0' },
        { 2.5f, '5' },
        { 0.9f, '9' },
        { -3, '3' },
        { -0.0f, '0' },
        { 1e30f, '0' },
        { std::numeric_limits<float>::infinity(), 'F' },
        { -std::numeric_limits<float>::infinity(), 'F' },
        { std::numeric_limits<float>::quiet_NaN(), 'N' },
    };
    for (const DigitCase& c : cases) {
        SCOPED_TRACE(c.pip_count);
        EXPECT_EQ(pip_digit(c.pip_count), c.digit);
    }
}

TEST(PipDigit, AlwaysASafeFileNameCharacter)
{
    const float counts[] = { 1e-30f, 1.17549435e-38f, 1e-45f,    -1e-45f, 123456.7f, 3.4028235e38f, -3.4028235e38f,
                             0.1f,   1.0f / 3.0f,     8.000001f, -0.5f,   65536.5f };
    for (const float count : counts) {
        const char digit = pip_digit(count);
        const bool safe = (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'Z') ||
                          (digit >= 'a' && digit <= 'z') || digit == '_';
        EXPECT_TRUE(safe) << count << " gives '" << digit << "'";
    }
}

TEST(ExportNames, BuiltFromBothPipCountsIntoTheFrameBesideItsSize)
{
    struct NameCase {
        float upper;
        float lower;
        const char* digits;
    };
    const NameCase cases[] = {
        { 3, 4, "34" },
        { 8, 0, "80" },
        { 0, 8, "08" },
        { 2.5f, 6, "56" },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.digits);
        WorkingValues working;
        set_factory_working_values(working);
        working.upper_pips = c.upper;
        working.lower_pips = c.lower;
        const TileFrame frame = build_tile_frame(working);
        const ExportNames& names = frame.names;
        const BitmapSize size = frame.shown_size();
        EXPECT_EQ(names.one_bit_name, std::string("dom1_") + c.digits + ".bmp");
        EXPECT_EQ(names.element_name, std::string("dom4_") + c.digits + ".bmp");
        EXPECT_EQ(names.legend_name, std::string("domX_") + c.digits + ".bmp");
        EXPECT_EQ(size.bitmap_width_px, 99.0f) << "the bitmap size follows the names";
        EXPECT_EQ(size.bitmap_height_px, 198.0f);
    }
}

} // namespace
} // namespace domino
