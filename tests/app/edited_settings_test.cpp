// Hand-edited settings files with values no key can produce: the program
// starts, draws, takes keys and exports or refuses, without a crash or a hang.
#include "app/program.h"
#include "console/scripted_console.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/files.h"
#include "support/temp_directory.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

struct EditedCase {
    const char* name;
    const char* file; // the eleven lines
    bool export_refused;
};

// Names the case in test listings.
void PrintTo(const EditedCase& c, std::ostream* out)
{
    *out << c.name;
}

class EditedSettingsTest : public testing::TempDirTest, public ::testing::WithParamInterface<EditedCase> {};

bool screen_shows(const Screen& screen, const std::string& text)
{
    for (int row = 1; row <= text_rows; ++row)
        if (screen.text_row(row).find(text) != std::string::npos)
            return true;
    return false;
}

TEST_P(EditedSettingsTest, StartsDrawsAndExportsOrRefuses)
{
    const EditedCase& c = GetParam();
    testing::write_text(settings_file_name, c.file);
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    // A pass to draw, then every change key on a few rows, then "m".
    console.push_keys({ "", "+", "-", "2", "2", "+", "-", "2", "2", "2", "+", "-", "m" });
    EXPECT_THROW(program.run(), ScriptFinished);
    EXPECT_EQ(program.restart_count(), 0) << "the file was read as it stands";
    EXPECT_EQ(screen_shows(console.screen, "NEM MENTHETO: tul nagy kep"), c.export_refused);
    std::size_t bitmap_files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        bitmap_files += entry.path().extension() == ".bmp" ? 1u : 0u;
    EXPECT_EQ(bitmap_files, c.export_refused ? 0u : 2u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, EditedSettingsTest,
    ::testing::Values(
        EditedCase{ "negative_everything", "-3\r\n-4\r\n-15\r\n0\r\n-60\r\n-.9\r\n-12\r\n-.15\r\n-1\r\n-4\r\n-1\r\n", true },
        EditedCase{ "zero_everything", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", true },
        EditedCase{ "zero_width", "3\r\n4\r\n0\r\n0\r\n60\r\n.9\r\n12\r\n.15\r\n1\r\n4\r\n1\r\n", false },
        EditedCase{ "tiny_tool", "3\r\n4\r\n15\r\n30\r\n60\r\n.9\r\n12\r\n1E-30\r\n1\r\n4\r\n1\r\n", true },
        // A head as wide as the tile: a picture of 1 x 2 pixels.
        EditedCase{ "huge_everything", "1E+30\r\n1E+30\r\n1E+30\r\n0\r\n1E+30\r\n1E+30\r\n1E+30\r\n1E+30\r\n1E+30\r\n1E+30\r\n1E+30\r\n", false },
        // Square pips covering the whole picture: every pass inside it is plotted.
        EditedCase{ "huge_pips_and_separator", "8\r\n8\r\n15\r\n30\r\n1E+30\r\n1E+30\r\n1E+30\r\n.15\r\n2\r\n1E+9\r\n0\r\n", false },
        EditedCase{ "odd_counts_and_types", "2.5\r\n9\r\n15\r\n30\r\n60\r\n.9\r\n12\r\n.15\r\n7\r\n4.5\r\n.5\r\n", false },
        EditedCase{ "large_but_writable", "8\r\n8\r\n30\r\n60\r\n100\r\n2\r\n100\r\n.1\r\n1\r\n100\r\n1\r\n", false }),
    testing::case_name<EditedCase>);
// clang-format on

} // namespace
} // namespace domino
