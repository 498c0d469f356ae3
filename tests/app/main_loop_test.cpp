// The main loop played through the test console: selection, value changes
// within the limits, the derived height, the Shift rule for redraws, the
// commands that restart, and Escape.
#include "app/program.h"
#include "console/scripted_console.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/files.h"
#include "support/temp_directory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace domino {
namespace {

using testing::read_text;
using testing::write_text;

std::uint32_t bits_of(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Each test runs in a fresh directory of its own.
class MainLoopTest : public testing::TempDirTest {
protected:
    // Plays the keys (one pass each) and stops the loop when they run out.
    void play(const std::vector<ScriptStep>& steps)
    {
        for (const auto& step : steps)
            console.push(step);
        try {
            exit_status = program.run();
        } catch (const ScriptFinished&) {
            exit_status = -1;
        }
    }
    void play_keys(const std::vector<std::string>& keys)
    {
        std::vector<ScriptStep> steps;
        for (const auto& key : keys)
            steps.push_back({ key, 0 });
        play(steps);
    }

    // Brings the program to its first main-loop pass; the first start without
    // a settings file writes the factory file and restarts once.
    void start()
    {
        try {
            program.start_up();
        } catch (const RestartRequest&) {
            program.reset_state();
            program.start_up();
        }
    }
    void pass(ScriptStep step)
    {
        console.push(std::move(step));
        program.main_loop_pass();
    }

    float value(int table_row)
    {
        return program.state().params.parameter_table[static_cast<std::size_t>(table_row)].value;
    }
    int selected() { return program.state().loop.selected_row; }

    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    int exit_status = -2;
};

std::vector<std::string> repeat(const std::string& key, int times, std::vector<std::string> before = {})
{
    for (int i = 0; i < times; ++i)
        before.push_back(key);
    return before;
}

const std::string up = extended_key(scan_code::up);
const std::string down = extended_key(scan_code::down);
const std::string left = extended_key(scan_code::left);
const std::string right = extended_key(scan_code::right);

struct SelectionCase {
    const char* name;
    std::vector<std::string> keys;
    int expected_row;
};

// Names the case in test listings.
void PrintTo(const SelectionCase& c, std::ostream* out)
{
    *out << c.name;
}

class SelectionTest : public MainLoopTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, MovesAndWrapsSkippingTheDerivedRow)
{
    play_keys(GetParam().keys);
    EXPECT_EQ(selected(), GetParam().expected_row);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, SelectionTest,
    ::testing::Values(
        SelectionCase{ "up_from_first_wraps_to_last", { "8" }, 10 },
        SelectionCase{ "down_from_last_wraps_to_first", { "8", "2" }, 0 },
        SelectionCase{ "down_from_2_skips_3", { "2", "2", "2" }, 4 },
        SelectionCase{ "up_from_4_skips_3", { "2", "2", "2", "8" }, 2 },
        SelectionCase{ "arrow_keys_like_digits", { down, down, down, up }, 2 },
        SelectionCase{ "scan_codes_folded_by_case_act_as_arrows",
                       { extended_key(112), extended_key(112), extended_key(104) }, 1 },
        SelectionCase{ "other_extended_keys_do_nothing", { extended_key(scan_code::home), extended_key(scan_code::f1) }, 0 },
        SelectionCase{ "full_circle_downwards", repeat("2", 10), 0 }),
    testing::case_name<SelectionCase>);
// clang-format on

struct ChangeCase {
    const char* name;
    std::vector<std::string> keys;
    int table_row;
    float expected;
    int expected_redraws; // the first pass's redraw after start-up also takes that pass's change
};

// Names the case in test listings.
void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChangeTest : public MainLoopTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeTest, AcceptsChangesInsideTheLimitsAndRefusesTheRest)
{
    const auto& c = GetParam();
    play_keys(c.keys);
    EXPECT_EQ(bits_of(value(c.table_row)), bits_of(c.expected))
        << "value " << value(c.table_row) << " expected " << c.expected;
    EXPECT_EQ(program.redraw_count(), c.expected_redraws);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, ChangeTest,
    ::testing::Values(
        ChangeCase{ "plus_up_to_upper_limit", repeat("+", 5), row::upper_pips, 8.0f, 5 },
        ChangeCase{ "plus_at_upper_limit_refused", repeat("+", 7), row::upper_pips, 8.0f, 5 },
        ChangeCase{ "minus_at_lower_limit_refused", repeat("-", 5), row::upper_pips, 0.0f, 3 },
        ChangeCase{ "digits_and_arrows_interchangeable", { "6", right, "+", "4", left, "-", "6" }, row::upper_pips, 4.0f, 7 },
        ChangeCase{ "spacing_down_fifteen_times", repeat("-", 15, { "2", "2", "2", "2" }), row::pip_spacing, 0.14999984f, 16 },
        ChangeCase{ "spacing_sixteenth_refused", repeat("-", 16, { "2", "2", "2", "2" }), row::pip_spacing, 0.14999984f, 16 },
        ChangeCase{ "spacing_up_twenty_two_times", repeat("+", 22, { "2", "2", "2", "2" }), row::pip_spacing, 1.999999f, 23 },
        ChangeCase{ "spacing_twenty_third_refused", repeat("+", 23, { "2", "2", "2", "2" }), row::pip_spacing, 1.999999f, 23 },
        ChangeCase{ "tool_down_to_smallest", repeat("-", 14, { "8", "8", "8", "8" }), row::tool_diameter_mm, 0.010000015f, 15 },
        ChangeCase{ "tool_below_smallest_refused", repeat("-", 15, { "8", "8", "8", "8" }), row::tool_diameter_mm, 0.010000015f, 15 },
        ChangeCase{ "pip_size_stops_at_1", repeat("-", 13, { "8", "8", "8", "8", "8" }), row::pip_size, 1.0f, 12 },
        ChangeCase{ "orientation_stays_within_0_and_1", { "8", "-", "-", "+", "+" }, row::orientation, 1.0f, 3 }),
    testing::case_name<ChangeCase>);
// clang-format on

TEST_F(MainLoopTest, DerivedHeightFollowsTheWidthOnTheSamePass)
{
    play_keys(repeat("+", 10, { "2", "2" }));
    EXPECT_EQ(value(row::width_mm), 20.0f);
    EXPECT_EQ(value(row::height_mm), 40.0f);
    // The status screen of the last pass already shows it.
    EXPECT_EQ(console.screen.text_row(row::height_mm + 2).substr(66, 11), ":   40.00  ");
    EXPECT_FLOAT_EQ(program.state().frame.drawn.width_hundredth_mm, 0.2f);
}

// The file lines of the status screen follow the working values, which follow
// the table only in the preview redraw: on the pass that changes the head
// they still show the old picture size beside the new head in the list, on
// the next pass the new size; while Shift postpones the redraw they keep the
// size of the last one.
TEST_F(MainLoopTest, PictureSizeCatchesUpOnThePassAfterTheRedraw)
{
    constexpr int picture_size_row = PARAM_COUNT + 7; // "BMP pix meret", from column 40
    const auto size_shown = [&](const std::string& text) {
        return console.screen.text_row(picture_size_row).substr(39, text.size() + 1) == text + " ";
    };
    const auto head_shown = [&] { return console.screen.text_row(row::tool_diameter_mm + 2).substr(66, 11); };
    start();
    pass({ "", 0 });
    for (int i = 0; i < 4; ++i)
        pass({ "8", 0 });
    ASSERT_EQ(selected(), row::tool_diameter_mm);
    EXPECT_TRUE(size_shown("BMP pix meret   : 99 x 198 "));

    pass({ "-", 0 }); // 0.14 mm: 107 x 214
    EXPECT_EQ(head_shown(), ":    0.14  ");
    EXPECT_TRUE(size_shown("BMP pix meret   : 99 x 198 ")) << "the old picture beside the new head";
    pass({ "", 0 });
    EXPECT_TRUE(size_shown("BMP pix meret   : 107 x 214 ")) << "caught up on the next pass";

    pass({ "-", 1 }); // 0.13 mm with Shift held: 115 x 230
    pass({ "", 1 });
    EXPECT_EQ(head_shown(), ":    0.13  ");
    EXPECT_TRUE(size_shown("BMP pix meret   : 107 x 214 ")) << "kept while Shift postpones the redraw";
    pass({ "", 0 });
    EXPECT_TRUE(size_shown("BMP pix meret   : 107 x 214 ")) << "the redraw's pass still shows the old size";
    pass({ "", 0 });
    EXPECT_TRUE(size_shown("BMP pix meret   : 115 x 230 "));
}

TEST_F(MainLoopTest, LettersWorkInEitherCase)
{
    play_keys({ "2", "2", "+", "+", "O" });
    EXPECT_EQ(program.restart_count(), 2); // the first start wrote the file; "O" restarted
    EXPECT_EQ(value(row::width_mm), 15.0f);
    EXPECT_EQ(selected(), 0);
}

TEST_F(MainLoopTest, ShiftChangesValuesAtOnceButPostponesTheRedraw)
{
    start();
    pass({ "", 0 });
    pass({ "+", 1 });
    pass({ "+", 1 });
    EXPECT_EQ(value(row::upper_pips), 5.0f) << "values change at once while Shift is held";
    EXPECT_EQ(program.redraw_count(), 1) << "only the first pass redrew";
    EXPECT_EQ(program.state().params.working.upper_pips, 3.0f) << "the working values wait for the redraw";
    EXPECT_EQ(console.screen.text_row(2).substr(66, 11), ":    5.00  ") << "the list follows at once";
    pass({ "", 0 });
    EXPECT_EQ(program.redraw_count(), 2);
    EXPECT_EQ(program.state().params.working.upper_pips, 5.0f);
}

TEST_F(MainLoopTest, RedrawRuleAcrossShiftPressAndRelease)
{
    struct Pass {
        const char* key;
        int shift;
        int redraws_after;
    };
    // clang-format off
    const Pass passes[] = {
        { "", 0, 1 },  // first pass after start-up
        { "", 0, 1 },  // nothing changed
        { "", 1, 1 },  // bare Shift press
        { "", 1, 1 },
        { "", 0, 2 },  // release: exactly one redraw
        { "", 0, 2 },
        { "+", 1, 2 }, // change while held
        { "", 0, 3 },  // redrawn on release
        { "+", 0, 4 }, // change without Shift: at once
        { "+", 1, 4 }, // held again
        { "-", 1, 4 },
        { "", 0, 5 },
        { "+", 0, 6 }, // 5 to 6: inside the limits
        { "9", 0, 6 }, // no command
    };
    // clang-format on
    start();
    int index = 0;
    for (const auto& p : passes) {
        pass({ p.key, p.shift });
        EXPECT_EQ(program.redraw_count(), p.redraws_after) << "after pass " << index;
        ++index;
    }
}

TEST_F(MainLoopTest, RestartResetsEverythingButThePalette)
{
    const std::uint32_t fresh_state = palette.rng_state;
    play_keys({ "2", "2", "2", "+", "o" });
    EXPECT_EQ(palette.rng_state, fresh_state) << "no element file was made";
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(value(row::separator_percent), 60.0f);
    palette.next_random();
    const std::uint32_t advanced = palette.rng_state;
    const int redraws_before = program.redraw_count();
    play_keys({ "o", "" });
    EXPECT_EQ(palette.rng_state, advanced) << "a restart keeps the palette generator's state";
    EXPECT_EQ(program.redraw_count(), redraws_before + 1) << "preview redrawn on the first pass after the restart";
}

const std::string factory_file = " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n";
const std::string escape(1, key_escape);

// The settings file after a run: what stood there before (nothing when
// nullptr), the keys played, and what the run ends with.
struct SavedFileCase {
    const char* name;
    const char* file_before;
    std::vector<std::string> keys;
    int exit_status; // -1: the keys ran out with the program still running
    std::string saved;
    int restarts;
    std::vector<std::pair<int, float>> table_values; // row, value after the run
};

// Names the case in test listings.
void PrintTo(const SavedFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SavedFileTest : public MainLoopTest, public ::testing::WithParamInterface<SavedFileCase> {};

TEST_P(SavedFileTest, LeavesTheSettingsFileItShould)
{
    const SavedFileCase& c = GetParam();
    if (c.file_before != nullptr)
        write_text(settings_file_name, c.file_before);
    play_keys(c.keys);
    EXPECT_EQ(exit_status, c.exit_status);
    EXPECT_EQ(read_text(settings_file_name), c.saved);
    EXPECT_EQ(program.restart_count(), c.restarts);
    for (const auto& [table_row, expected] : c.table_values)
        EXPECT_EQ(value(table_row), expected) << "row " << table_row;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SavedFileTest,
    ::testing::Values(
        SavedFileCase{ "escape_saves_the_settings_and_ends_with_status_zero",
                       nullptr,
                       { "2", "2", "+", escape },
                       0,
                       " 3 \r\n 4 \r\n 15.5 \r\n 31 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n",
                       1,
                       { { row::width_mm, 15.5f }, { row::height_mm, 31.0f } } },
        SavedFileCase{ "first_start_writes_the_factory_file_and_shows_the_derived_height",
                       nullptr,
                       { "" },
                       -1,
                       factory_file,
                       1,
                       { { row::height_mm, 30.0f } } },
        // One pass shows the first screen; Escape on the next.
        SavedFileCase{ "escape_right_after_the_first_start_stores_the_derived_height",
                       nullptr,
                       { "", escape },
                       0,
                       " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n",
                       1,
                       { { row::height_mm, 30.0f } } },
        SavedFileCase{ "a_short_settings_file_is_replaced_by_the_factory_file",
                       " 1 \r\n 1 \r\n 20 \r\n 40 \r\n 50 \r\n 1 \r\n 10 \r\n .2 \r\n 2 \r\n 3 \r\n",
                       { "" },
                       -1,
                       factory_file,
                       1,
                       { { row::width_mm, 15.0f }, { row::orientation, 1.0f } } }),
    testing::case_name<SavedFileCase>);

TEST_F(MainLoopTest, EscapeClearsTheScreenAtTheEnd)
{
    play_keys({ "2", "2", "+", escape });
    ASSERT_EQ(exit_status, 0);
    for (int y = 0; y < screen_height_px; y += 7)
        for (int x = 0; x < screen_width_px; x += 5)
            ASSERT_EQ(console.screen.pixel(x, y), 0) << "the screen is cleared at the end";
}

// Names a wait in failure messages.
std::string describe(const KeyWait& wait)
{
    if (wait == KeyWait::no_sleep())
        return "no sleep";
    if (!wait.deadline_ms())
        return "until an event";
    return "until an event or " + std::to_string(*wait.deadline_ms()) + " ms";
}

std::string describe(const std::vector<KeyWait>& waits)
{
    std::string text;
    for (const KeyWait& wait : waits)
        text += "[" + describe(wait) + "]";
    return text;
}

// The idle sleep: a pass that read no key, drew nothing and changed no pixel
// lets the next one sleep until something happens, with no deadline of the
// loop's own; every other pass is followed at once.
class IdleLoopTest : public MainLoopTest {
protected:
    // Plays passes without a key (Shift as given) until the loop asks the
    // console to sleep; a loop that never does fails here.
    void settle(int shift)
    {
        for (int i = 0; i < 8; ++i) {
            pass({ "", shift });
            if (console.key_waits().back() == KeyWait::until_event())
                return;
        }
        FAIL() << "the loop never sleeps: " << describe(console.key_waits());
    }
    KeyWait last_wait() const { return console.key_waits().back(); }
};

TEST_F(IdleLoopTest, SleepsWithoutADeadlineOnceAPassChangesNothing)
{
    start();
    settle(0);
    const std::vector<KeyWait> waits = console.key_waits();
    ASSERT_GE(waits.size(), 3u);
    EXPECT_EQ(waits[0], KeyWait::no_sleep()) << "the first pass after a start draws the screen";
    EXPECT_EQ(waits[1], KeyWait::no_sleep()) << "after a redraw the status lines catch up: " << describe(waits);
    // Nothing was left for a pass that the sleep put off: another pass
    // changes nothing on the screen and sleeps again.
    const std::uint64_t changes = console.screen.change_count();
    const int redraws = program.redraw_count();
    for (int i = 0; i < 3; ++i) {
        pass({ "", 0 });
        EXPECT_EQ(last_wait(), KeyWait::until_event()) << "idle pass " << i;
    }
    EXPECT_EQ(console.screen.change_count(), changes);
    EXPECT_EQ(program.redraw_count(), redraws);
}

struct WakeCase {
    const char* name;
    int shift_while_asleep; // Shift held while the loop sleeps
    ScriptStep wake;        // what ends the sleep
    int redraws;            // preview redraws on the pass it ends
    float upper_pips;       // row 0 after that pass
    bool next_sleeps;       // the pass after it sleeps again at once
};

// Names the case in test listings.
void PrintTo(const WakeCase& c, std::ostream* out)
{
    *out << c.name;
}

class WakeTest : public IdleLoopTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeTest, WhatEndsTheSleepIsHandledOnThatPass)
{
    const WakeCase& c = GetParam();
    start();
    settle(c.shift_while_asleep);
    const int redraws = program.redraw_count();
    pass(c.wake);
    EXPECT_EQ(last_wait(), KeyWait::until_event()) << "the sleep that this step ended";
    EXPECT_EQ(program.redraw_count() - redraws, c.redraws);
    EXPECT_EQ(value(row::upper_pips), c.upper_pips);
    pass({ "", c.wake.shift });
    EXPECT_EQ(last_wait(), c.next_sleeps ? KeyWait::until_event() : KeyWait::no_sleep());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    MainLoop, WakeTest,
    ::testing::Values(
        //        name                          Shift asleep  wake        redraws  row 0  next sleeps
        WakeCase{ "change_key_redraws",               0,      { "+", 0 },   1,     4.0f,  false },
        WakeCase{ "key_that_is_no_command",           0,      { "9", 0 },   0,     3.0f,  false },
        WakeCase{ "shift_press_postpones_nothing",    0,      { "", 1 },    0,     3.0f,  true },
        WakeCase{ "shift_release_redraws",            1,      { "", 0 },    1,     3.0f,  false },
        WakeCase{ "change_with_shift_held_waits",     1,      { "+", 1 },   0,     4.0f,  false }),
    testing::case_name<WakeCase>);
// clang-format on

TEST_F(IdleLoopTest, AClosedWindowEndsTheSleepAndTheProgramSavesItsSettings)
{
    // The window console gives a close as one Escape.
    play({ { "", 0 },
           { "", 0 },
           { "", 0 },
           { "", 0 },
           { "+", 0 },
           { "", 0 },
           { "", 0 },
           { "", 0 },
           { std::string(1, key_escape), 0 } });
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(console.key_waits().back(), KeyWait::until_event()) << describe(console.key_waits());
    EXPECT_EQ(read_text(settings_file_name).substr(0, 10), " 4 \r\n 4 \r\n");
}

TEST_F(MainLoopTest, SmallestToolDiameterSurvivesARestartOfTheProgram)
{
    std::vector<std::string> keys = repeat("-", 14, { "8", "8", "8", "8" });
    keys.push_back(escape);
    play_keys(keys);
    ASSERT_EQ(exit_status, 0);
    const std::string saved = read_text(settings_file_name);
    EXPECT_NE(saved.find("\r\n 1.000001E-02 \r\n"), std::string::npos) << saved;

    // The next run of the program reads it back.
    ScriptedConsole next_console;
    PaletteGenerator next_palette;
    Program next_run{ next_console, next_palette };
    next_console.push({ "", 0 });
    EXPECT_THROW(next_run.run(), ScriptFinished);
    // Seven digits bring back the single nearest 0.01000001, not the bits saved.
    EXPECT_EQ(next_run.state().params.parameter_table[std::size_t{ row::tool_diameter_mm }].value, 0.01000001f);
    EXPECT_EQ(next_console.screen.text_row(row::tool_diameter_mm + 2).substr(66, 11), ":    0.01  ");
}

TEST_F(MainLoopTest, TypedAheadExportOnTheFirstPassWritesTheFactoryTile)
{
    // "m" on the first pass after the first start: no status screen, no
    // redraw and no derived height yet.
    play_keys({ "m" });
    EXPECT_EQ(std::filesystem::file_size("dom1_34.bmp"), 2834u);
    EXPECT_EQ(std::filesystem::file_size("dom4_34.bmp"), 20878u);
    EXPECT_FALSE(std::filesystem::exists("domX_34.bmp"));
    const std::string one_bit = read_text("dom1_34.bmp");
    const std::string element = read_text("dom4_34.bmp");

    // The same files as an "m" after the first screen, in a fresh run.
    std::filesystem::create_directory("reference");
    std::filesystem::current_path("reference");
    ScriptedConsole reference_console;
    PaletteGenerator reference_palette;
    Program reference{ reference_console, reference_palette };
    reference_console.push_keys({ "", "m" });
    EXPECT_THROW(reference.run(), ScriptFinished);
    EXPECT_EQ(one_bit, read_text("dom1_34.bmp"));
    EXPECT_EQ(element, read_text("dom4_34.bmp"));
    std::filesystem::current_path("..");
}

TEST_F(MainLoopTest, TypedAheadSetOnTheFirstPassIsRefusedWholeWhenOneTileIsTooLarge)
{
    // Square pips ten times the width with a fine head (40000 x 80000 pixels):
    // one pip needs more than 4e9 plotted points, the blank tile 00 not.
    const std::string edited =
        " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 1000 \r\n .000375 \r\n 2 \r\n 4 \r\n 1 \r\n";
    write_text(settings_file_name, edited);
    play_keys({ "s" });
    EXPECT_EQ(program.restart_count(), 0);
    EXPECT_EQ(read_text(settings_file_name), edited) << "refused before the settings are saved";
    EXPECT_EQ(file_names(), std::vector<std::string>{ std::string(settings_file_name) });
}

TEST_F(MainLoopTest, SetExportRestartsWithTheOldValuesAndThePaletteRunsOn)
{
    play_keys({ "2", "2", "+", "s", "m" });
    EXPECT_EQ(program.restart_count(), 2) << "the first start and the set export";
    std::size_t bitmap_files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        bitmap_files += entry.path().extension() == ".bmp" ? 1u : 0u;
    EXPECT_EQ(bitmap_files, 56u);
    EXPECT_EQ(value(row::width_mm), 15.5f) << "the settings saved before the set come back";
    EXPECT_EQ(value(row::upper_pips), 3.0f);
    EXPECT_EQ(value(row::lower_pips), 4.0f);

    // The "m" after the restart made the 29th element file of the run (it
    // replaced the set's dom4_34.bmp): its palette continues the sequence.
    PaletteGenerator expected;
    for (int draw = 0; draw < 28 * 765; ++draw)
        expected.next_random();
    const std::string element = read_text("dom4_34.bmp");
    ASSERT_GE(element.size(), 62u);
    EXPECT_EQ(static_cast<std::uint8_t>(element[58]), expected.next_palette_byte());
    EXPECT_EQ(static_cast<std::uint8_t>(element[59]), expected.next_palette_byte());
    EXPECT_EQ(static_cast<std::uint8_t>(element[60]), expected.next_palette_byte());
    EXPECT_EQ(palette.rng_state, [] {
        PaletteGenerator all;
        for (int draw = 0; draw < 29 * 765; ++draw)
            all.next_random();
        return all.rng_state;
    }());
}

TEST_F(MainLoopTest, SettingsThatCannotBeWrittenEndInTheFatalReport)
{
    // A non-empty directory stands where the settings file belongs: it cannot
    // be read, so the factory settings are restored, and their save fails.
    std::filesystem::create_directory(settings_file_name);
    write_text(std::filesystem::path(settings_file_name) / "keep", "x");
    console.push({ " ", 0 }); // the key that acknowledges the report
    EXPECT_EQ(program.run(), 255);
    bool found = false;
    for (int r = 1; r <= text_rows; ++r)
        found = found || console.screen.text_row(r).find("Hit any key to return to system") != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_TRUE(std::filesystem::is_directory(settings_file_name));
}

} // namespace
} // namespace domino

namespace domino {
namespace {

// A console on which the first read of a key runs out of memory.
class ExhaustedConsole final : public Console {
public:
    std::string read_key(KeyWait) override
    {
        if (!m_failed) {
            m_failed = true;
            throw std::bad_alloc();
        }
        return " ";
    }
    int read_shift_state() override { return 0; }
    std::string current_directory() override { return "/tmp"; }

protected:
    void wait_for_acknowledgement() override {}

private:
    bool m_failed = false;
};

TEST_F(MainLoopTest, RunningOutOfMemoryEndsInTheFatalReport)
{
    ExhaustedConsole exhausted;
    Program failing{ exhausted, palette };
    EXPECT_EQ(failing.run(), 255);
    bool found = false;
    for (int r = 1; r <= text_rows; ++r)
        found = found || exhausted.screen.text_row(r).find(out_of_memory_text) != std::string::npos;
    EXPECT_TRUE(found);
}

} // namespace
} // namespace domino
