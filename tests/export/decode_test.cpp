// The files as other programs read them: each written picture is decoded by
// Pillow and by netpbm's bmptopnm (tests/export/decode_check.py) and compared
// pixel by pixel with the pixels the drawing meant to write, recorded here
// independently of the plotting code, in both layouts.
#include "base/numeric.h"
#include "console/scripted_console.h"
#include "export/test_support.h"
#include "geometry/tile.h"
#include "params/drawn_values.h"
#include "support/must_run.h"
#include "writers/bmp_files.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace domino {
namespace {

// The pictures the plots should produce, top row first.
struct IntendedPicture {
    std::int64_t width_px = 0;
    std::int64_t height_px = 0;
    std::vector<int> bits;     // 0 or 1
    std::vector<int> elements; // last element number written

    IntendedPicture(std::int64_t width, std::int64_t height)
        : width_px(width)
        , height_px(height)
        , bits(static_cast<std::size_t>(width * height), 0)
        , elements(static_cast<std::size_t>(width * height), 0)
    {
    }
};

// Forwards every plot to the files and records, from the standing step point
// alone, which file pixel it should reach: standing (x, y) is column x, row y
// from the top; lying it is column y, row x from the bottom.
class RecordingTarget final : public PlotTarget {
public:
    RecordingTarget(ExportFiles& files, IntendedPicture& picture, bool lying)
        : m_files(files)
        , m_picture(picture)
        , m_lying(lying)
    {
    }

    void plot_step(StepPoint point, int element) override
    {
        record(std::floor(double{ point.x }), std::floor(double{ point.y }), element);
        m_files.plot_step(point, element);
    }

    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override
    {
        for (std::int64_t column = first_column; column <= last_column; ++column)
            record(static_cast<double>(column), static_cast<double>(row), element);
        m_files.plot_run(row, first_column, last_column, element);
    }

    int plotted = 0;

private:
    void record(double x, double y, int element)
    {
        if (const std::optional<std::size_t> index = intended_index(x, y)) {
            m_picture.bits[*index] = 1;
            m_picture.elements[*index] = element;
        }
    }

    std::optional<std::size_t> intended_index(double x, double y)
    {
        ++plotted;
        const double column = m_lying ? y : x;
        const double row_from_top = m_lying ? static_cast<double>(m_picture.height_px) - 1 - x : y;
        if (!(column >= 0 && column < static_cast<double>(m_picture.width_px) && row_from_top >= 0 &&
              row_from_top < static_cast<double>(m_picture.height_px)))
            return std::nullopt;
        return static_cast<std::size_t>(row_from_top) * static_cast<std::size_t>(m_picture.width_px) +
               static_cast<std::size_t>(column);
    }

    ExportFiles& m_files;
    IntendedPicture& m_picture;
    bool m_lying;
};

std::string decode_script()
{
    if (const char* source = std::getenv("DOMINO_SOURCE_DIR"))
        return (std::filesystem::path(source) / "tests" / "export" / "decode_check.py").string();
    return (std::filesystem::path(__FILE__).parent_path() / "decode_check.py").string();
}

// Why the decoders cannot run here, or "" when they can.
std::string missing_decoders()
{
    if (!std::filesystem::exists("/usr/bin/python3"))
        return "/usr/bin/python3 is missing";
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        return "python3-pil is missing";
    if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0)
        return "netpbm's bmptopnm is missing";
    if (std::system("command -v pnmtoplainpnm >/dev/null 2>&1 || command -v pamtopnm >/dev/null 2>&1") != 0)
        return "netpbm's pnmtoplainpnm is missing";
    return "";
}

class DecodeTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        const std::string missing = missing_decoders();
        if (!missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
        set_factory_working_values(params.working);
        params.working.height_mm = drawn_height_mm(params.working.width_mm);
        init_parameter_table(params);
        build_circle_table(geometry.circle_table);
        compute_preview_scale(params.working, geometry.scale);
    }

    // Writes the pair of files for `size`, plots through the recorder with
    // `plot`, and writes the expected pictures and palette for the script.
    template <typename Plot>
    void write_case(const std::string& case_name, const BitmapSize& size, float orientation, Plot plot)
    {
        const BmpLayout one_bit = one_bit_layout(size, orientation).value();
        const BmpLayout element = element_layout(size, orientation).value();
        PaletteGenerator replay = palette;
        ExportFiles files;
        BmpWritePace unpaced;
        files.open(BmpPair{ case_name + "_8.bmp", element, case_name + "_1.bmp", one_bit, is_lying(orientation) },
                   palette, unpaced);
        IntendedPicture picture(one_bit.file_width_px, one_bit.file_height_px);
        RecordingTarget recorder(files, picture, orientation != 0);
        plot(recorder);
        files.close_both(unpaced);
        EXPECT_GT(recorder.plotted, 0) << case_name << " plotted nothing";

        std::ofstream out(case_name + ".txt");
        out << picture.width_px << ' ' << picture.height_px << '\n';
        const auto width = static_cast<std::size_t>(picture.width_px);
        for (std::size_t row = 0; row < static_cast<std::size_t>(picture.height_px); ++row) {
            for (std::size_t column = 0; column < width; ++column)
                out << picture.bits[row * width + column];
            out << '\n';
        }
        for (std::size_t row = 0; row < static_cast<std::size_t>(picture.height_px); ++row) {
            for (std::size_t column = 0; column < width; ++column)
                out << picture.elements[row * width + column] << ' ';
            out << '\n';
        }
        out << "0 0 0\n";
        for (int entry = 1; entry < 256; ++entry) {
            const int blue = replay.next_palette_byte();
            const int green = replay.next_palette_byte();
            const int red = replay.next_palette_byte();
            out << red << ' ' << green << ' ' << blue << '\n';
        }
        m_cases.push_back(case_name);
    }

    // The tile of the working values, drawn through the recorder.
    void write_tile_case(const std::string& case_name)
    {
        const DrawnValues drawn = drawn_values(params.working);
        const BitmapSize picture = compute_bitmap_size(drawn.working).value();
        write_case(case_name, picture, drawn.working.orientation, [&](RecordingTarget& recorder) {
            const TileInputs inputs{ drawn.working, params.pip_patterns, drawn.width_hundredth_mm };
            draw_tile(console.screen, inputs, geometry, picture, recorder);
        });
    }

    void run_decoders()
    {
        std::string command = "/usr/bin/python3 '" + decode_script() + "'";
        for (const std::string& name : m_cases)
            command += " " + name;
        command += " >decode.log 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << testing::read_text("decode.log");
    }

    ScriptedConsole console;
    ParameterState params;
    GeometryState geometry;
    PaletteGenerator palette;

private:
    std::vector<std::string> m_cases;
};

TEST_F(DecodeTest, DrawnTilesInBothLayouts)
{
    struct TileCase {
        const char* name;
        float upper;
        float lower;
        float orientation;
        float pip_type;
    };
    // Lopsided pip counts, so that a flip or a transposition shows.
    const TileCase cases[] = {
        { "factory_lying", 3, 4, 1, 1 },
        { "factory_standing", 3, 4, 0, 1 },
        { "seven_one_square_standing", 7, 1, 0, 2 },
        { "two_zero_lying", 2, 0, 1, 1 },
    };
    for (const TileCase& c : cases) {
        params.working.upper_pips = c.upper;
        params.working.lower_pips = c.lower;
        params.working.orientation = c.orientation;
        params.working.pip_type = c.pip_type;
        write_tile_case(c.name);
    }
    // A narrow tile: 6 mm gives a width of 39 px, so the rows end in padding.
    params.working.width_mm = 6;
    params.working.height_mm = drawn_height_mm(params.working.width_mm);
    params.working.upper_pips = 5;
    params.working.lower_pips = 2;
    params.working.orientation = 0;
    write_tile_case("narrow_standing");
    params.working.orientation = 1;
    write_tile_case("narrow_lying");
    run_decoders();
}

TEST_F(DecodeTest, HandPlacedPointsAtTheEdges)
{
    struct Point {
        float x;
        float y;
        int element;
    };
    // Corners, row ends next to the padding, a point plotted twice with a new
    // element, and points just outside.
    const std::vector<Point> points = {
        { 0, 0, 1 },  { 12.99f, 0, 2 }, { 0, 25.9f, 3 },   { 12, 25, 4 },   { 9.99f, 3, 5 },
        { 7, 8, 6 },  { 8, 8, 7 },      { 7.5f, 8.5f, 8 }, { -0.5f, 3, 9 }, { 13, 3, 9 },
        { 3, 26, 9 }, { 5, 13, 10 },    { 6, 13, 11 },     { 4, 20, 12 },
    };
    for (const float orientation : { 0.0f, 1.0f }) {
        write_case(orientation == 0 ? "points_standing" : "points_lying", { 13, 26 }, orientation,
                   [&](RecordingTarget& recorder) {
                       for (const Point& point : points) {
                           recorder.plot_step(StepPoint{ point.x, point.y }, point.element);
                       }
                   });
    }
    run_decoders();
}

} // namespace
} // namespace domino
