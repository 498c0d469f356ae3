// The settings file on disk: loading into the table and the working values,
// refusing a missing, unreadable or incomplete file without changing
// anything, the saved bytes, and the factory reset. Each test runs in a fresh
// directory of its own.
#include "base/numeric.h"
#include "base/text_files.h"
#include "params/float_bits.h"
#include "params/number_format.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_directory.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace domino {
namespace {

using testing::FileSizeLimit;

using test::bits_of;

const std::string factory_text = " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n";

class SettingsFileTest : public testing::TempDirTest {
protected:
    // The settings file of the test's directory, written and read whole.
    static void write_file(const std::string& content) { testing::write_text(settings_file_name, content); }
    static std::string file_content() { return testing::read_text(settings_file_name); }

    // A table that no file could produce by accident: every value 100 + row.
    static ParameterState marked_state()
    {
        ParameterState state;
        init_parameter_table(state);
        for (std::size_t i = 0; i < state.parameter_table.size(); ++i)
            state.parameter_table[i].value = 100.0f + static_cast<float>(i);
        apply_parameters(state);
        return state;
    }
    static void expect_unchanged(const ParameterState& state)
    {
        const ParameterState marked = marked_state();
        for (std::size_t i = 0; i < state.parameter_table.size(); ++i) {
            EXPECT_EQ(state.parameter_table[i].value, marked.parameter_table[i].value) << "row " << i;
            EXPECT_EQ(state.working.*working_value_of_row[i], marked.working.*working_value_of_row[i]) << "row " << i;
        }
    }
};

TEST_F(SettingsFileTest, LoadPutsTheNumbersIntoTableAndWorkingValues)
{
    write_file("5,6\r\n 20 \r\n 40 \r\n 55 \r\n .5 \r\n 9 \r\n .2 \r\n 2 \r\n 7 \r\n 0 \r\n");
    ParameterState state = marked_state();
    ASSERT_TRUE(load_settings(state));
    const float expected[PARAM_COUNT] = { 5, 6, 20, 40, 55, 0.5f, 9, 0.2f, 2, 7, 0 };
    for (std::size_t i = 0; i < state.parameter_table.size(); ++i) {
        EXPECT_EQ(bits_of(state.parameter_table[i].value), bits_of(expected[i])) << "row " << i;
        EXPECT_EQ(bits_of(state.working.*working_value_of_row[i]), bits_of(expected[i])) << "row " << i;
    }
    // Only the values are read; the labels and limits stay as they were.
    EXPECT_EQ(state.parameter_table[row::tool_diameter_mm].name, "marofej atmero(mm)");
    EXPECT_EQ(bits_of(state.parameter_table[row::tool_diameter_mm].min), 0x3C23D70Au);
}

// A file that the load refuses, one of each kind; how the text of each is
// read is the settings text's own test.
struct RefusedCase {
    const char* name;
    const char* content;
};

// Names the case in test listings.
void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedFileTest : public SettingsFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFileTest, ChangesNothingAndIsLeftAsItIs)
{
    write_file(GetParam().content);
    ParameterState state = marked_state();
    EXPECT_FALSE(load_settings(state));
    expect_unchanged(state);
    EXPECT_EQ(file_content(), GetParam().content) << "a refused file is left for the caller to replace";
}

// The start-up path for a file that cannot be used: the load refuses it, the
// factory reset replaces it (from the all-zero state of a failed start, so
// line 4 holds 0), and the restarted load takes the new file.
TEST_P(RefusedFileTest, IsReplacedByTheFactoryFile)
{
    write_file(GetParam().content);
    ParameterState failed_start;
    ASSERT_FALSE(load_settings(failed_start));
    restore_factory_settings(failed_start);
    EXPECT_EQ(file_content(), factory_text);

    ParameterState restarted;
    ASSERT_TRUE(load_settings(restarted));
    const float factory[PARAM_COUNT] = { 3, 4, 15, 0, 60, 0.9f, 12, 0.15f, 1, 4, 1 };
    for (std::size_t i = 0; i < restarted.parameter_table.size(); ++i)
        EXPECT_EQ(bits_of(restarted.working.*working_value_of_row[i]), bits_of(factory[i])) << "row " << i;
    EXPECT_EQ(file_names(), std::vector<std::string>{ std::string(settings_file_name) });
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedCase{ "ten_lines", " 3 \r\n 4 \r\n 25 \r\n 50 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n" },
        RefusedCase{ "empty_file", "" },
        RefusedCase{ "a_number_too_large",
                     " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 1e39 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n" },
        RefusedCase{ "a_width_that_cannot_be_doubled",
                     " 3 \r\n 4 \r\n 2e38 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n" }),
    testing::case_name<RefusedCase>);

TEST_F(SettingsFileTest, MissingOrUnreadableFileIsRefused)
{
    ParameterState state = marked_state();
    EXPECT_FALSE(load_settings(state)) << "no file";
    expect_unchanged(state);

    std::filesystem::create_directory(std::string(settings_file_name));
    EXPECT_FALSE(load_settings(state)) << "a directory in its place";
    expect_unchanged(state);
}

TEST_F(SettingsFileTest, WhateverFollowsTheEleventhNumberIsIgnoredHoweverLong)
{
    // Eleven numbers, then more trailing text than the reader takes in.
    write_file(" 5 \r\n 6 \r\n 20 \r\n 40 \r\n 50 \r\n 1 \r\n 10 \r\n .2 \r\n 2 \r\n 3 \r\n 0 \r\n" +
               std::string(17u * 1024u * 1024u, ' '));
    ParameterState state;
    ASSERT_TRUE(load_settings(state));
    EXPECT_EQ(state.parameter_table[row::upper_pips].value, 5.0f);
    EXPECT_EQ(state.parameter_table[row::orientation].value, 0.0f);
    EXPECT_EQ(state.working.width_mm, 20.0f);
}

TEST_F(SettingsFileTest, SaveWritesTheTextAndLoadReadsItBack)
{
    ParameterState state;
    set_factory_working_values(state.working);
    init_parameter_table(state);
    state.parameter_table[row::height_mm].value = 30.0f;
    // The tool diameter stepped down from its factory value as far as its
    // limit lets it go, each step rounded to single as the main loop stores it.
    ParamEntry& diameter = state.parameter_table[row::tool_diameter_mm];
    for (int press = 0; press < 14; ++press)
        diameter.value = to_single(double{ diameter.value } - double{ diameter.step });
    ASSERT_EQ(bits_of(diameter.value), bits_of(0.010000015f));
    ASSERT_LT(to_single(double{ diameter.value } - double{ diameter.step }), diameter.min);
    save_settings(state);
    EXPECT_EQ(file_content(),
              " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n 1.000001E-02 \r\n 1 \r\n 4 \r\n 1 \r\n");

    ParameterState loaded = marked_state();
    ASSERT_TRUE(load_settings(loaded));
    EXPECT_EQ(format_field(loaded.parameter_table[row::tool_diameter_mm].value), "   0.01");
    EXPECT_EQ(format_field(loaded.working.tool_diameter_mm), "   0.01");
    EXPECT_EQ(loaded.parameter_table[row::height_mm].value, 30.0f);

    // Saving over an existing, longer file leaves exactly the new text.
    state.parameter_table[row::tool_diameter_mm].value = 0.15f;
    save_settings(state);
    EXPECT_EQ(file_content(), " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n");
}

TEST_F(SettingsFileTest, FactoryResetWritesTheFactoryFileAndKeepsTheHeight)
{
    ParameterState first_start; // all zero, as after a failed read
    restore_factory_settings(first_start);
    EXPECT_EQ(file_content(), factory_text);
    EXPECT_EQ(file_content().size(), 61u);
    EXPECT_EQ(first_start.parameter_table[row::pip_spacing].value, 0.9f);
    EXPECT_EQ(first_start.parameter_table[row::pip_spacing].name, "pontok tavolsaga(0.1-2)");

    ParameterState running = marked_state();
    running.working.height_mm = 42.0f; // the height of the last preview redraw
    restore_factory_settings(running);
    EXPECT_EQ(file_content(), " 3 \r\n 4 \r\n 15 \r\n 42 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n");
    EXPECT_EQ(running.working.height_mm, 42.0f);
    EXPECT_EQ(running.parameter_table[row::upper_pips].value, 3.0f);
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileWhole)
{
    // A save that fails part of the way through the new text (the process may
    // write only 20 bytes): the settings saved before stay byte for byte, and
    // no half-written file is left beside them.
    const std::string old_text = " 5 \r\n 6 \r\n 20 \r\n 40 \r\n 55 \r\n .5 \r\n 9 \r\n .2 \r\n 2 \r\n 7 \r\n 0 \r\n";
    write_file(old_text);
    ParameterState state;
    set_factory_working_values(state.working);
    init_parameter_table(state);
    std::string failure;
    {
        FileSizeLimit limit(20);
        try {
            save_settings(state);
        } catch (const FileError& error) {
            failure = error.text;
        }
    }
    EXPECT_EQ(failure, report_text::overflow);
    EXPECT_EQ(file_content(), old_text);
    EXPECT_EQ(file_names(), std::vector<std::string>{ std::string(settings_file_name) });

    // The old file still loads as it was.
    ParameterState loaded = marked_state();
    ASSERT_TRUE(load_settings(loaded));
    EXPECT_EQ(loaded.parameter_table[row::width_mm].value, 20.0f);
}

TEST_F(SettingsFileTest, FailedSaveThrows)
{
    // A non-empty directory where the file belongs cannot be replaced.
    std::filesystem::create_directory(std::string(settings_file_name));
    testing::write_text(std::filesystem::path(settings_file_name) / "keep", "x");
    ParameterState state;
    set_factory_working_values(state.working);
    init_parameter_table(state);
    EXPECT_THROW(save_settings(state), FileError);
    EXPECT_THROW(restore_factory_settings(state), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(std::string(settings_file_name)));
}

} // namespace
} // namespace domino
