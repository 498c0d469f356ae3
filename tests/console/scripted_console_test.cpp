// The test console and the parts of the console seam every backend shares:
// the script of keys and Shift states, the fatal error report's layout and its
// acknowledgement, and the current directory (long and UTF-8 paths).
#include "console/scripted_console.h"

#include "support/case_name.h"

#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace domino {
namespace {

namespace fs = std::filesystem;

// Steps given to the constructor play first and pushed keys follow them with Shift state 0, so the
// two pushed keys are passes 5 and 6. The step count is read before the pass and falls from 6 to
// 1, while the Shift state is read after it and belongs to the step just played.
TEST(ScriptedConsoleKeys, PlaysOneStepPerPassWithItsShiftState)
{
    ScriptedConsole console({ { "a", 0 }, { extended_key(scan_code::up), 1 }, { "", 1 }, { "", 0 } });
    console.push_keys({ "m", std::string(1, key_escape) });
    struct Expected {
        std::string key;
        int shift;
    };
    const Expected expected[] = {
        { "a", 0 }, { extended_key(scan_code::up), 1 }, { "", 1 }, { "", 0 }, { "m", 0 }, { "\x1b", 0 },
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(console.steps_left(), std::size(expected) - i);
        EXPECT_EQ(console.read_key(KeyWait::no_sleep()), expected[i].key) << "pass " << i;
        // Shift may be sampled any number of times within a pass.
        EXPECT_EQ(console.read_shift_state(), expected[i].shift) << "pass " << i;
        EXPECT_EQ(console.read_shift_state(), expected[i].shift) << "pass " << i;
        EXPECT_EQ(console.passes(), static_cast<int>(i) + 1);
    }
    // An exhausted script throws instead of returning an empty key, because "" is itself a valid
    // step meaning a pass without a key.
    EXPECT_THROW(console.read_key(KeyWait::no_sleep()), ScriptFinished);
    EXPECT_THROW(console.read_key(KeyWait::no_sleep()), ScriptFinished) << "and again";
}

TEST(ScriptedConsoleKeys, ExtendedKeysAreCharacterZeroAndTheScanCode)
{
    // The key holds a NUL as its first character, so it has to be built and compared by length. A
    // C string made from it would end up empty.
    const std::string up = extended_key(scan_code::up);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0], '\0');
    EXPECT_EQ(up[1], 72);
    EXPECT_EQ(extended_key(scan_code::down)[1], 80);
    EXPECT_EQ(extended_key(scan_code::left)[1], 75);
    EXPECT_EQ(extended_key(scan_code::right)[1], 77);
}

TEST(ScriptedConsoleKeys, KeepAliveIsCounted)
{
    ScriptedConsole console;
    EXPECT_EQ(console.keep_alive_calls(), 0);
    console.keep_alive();
    console.keep_alive();
    EXPECT_EQ(console.keep_alive_calls(), 2);
}

TEST(ScriptedConsoleKeys, RecordsTheWaitOfEveryPassInOrder)
{
    ScriptedConsole console({ { "a", 0 }, { "", 1 } });
    const std::vector<KeyWait> asked = { KeyWait::until_event(), KeyWait::no_sleep(), KeyWait::until_event_or_ms(300) };
    EXPECT_EQ(console.read_key(asked[0]), "a") << "a step ends any sleep at once";
    EXPECT_EQ(console.read_key(asked[1]), "");
    // The script has two steps, so this third read throws. Its wait must still be recorded, since
    // the list compared below holds all three.
    EXPECT_THROW(console.read_key(asked[2]), ScriptFinished);
    EXPECT_EQ(console.key_waits(), asked);
    EXPECT_NE(KeyWait::no_sleep(), KeyWait::until_event());
    // A deadline of 0 ms is the same wait as no sleep at all, whereas waiting for an event has no
    // deadline rather than a very large one.
    EXPECT_EQ(KeyWait::until_event_or_ms(0), KeyWait::no_sleep());
    EXPECT_EQ(KeyWait::until_event_or_ms(300).deadline_ms(), 300u);
    EXPECT_FALSE(KeyWait::until_event().deadline_ms().has_value());
}

// One quit request and the number of later keep_alive calls that pass before it shows. A request
// of zero or less is due at once, so -1 goes with 0 quiet calls and 3 goes with 3.
struct QuitCase {
    const char* name;
    int keep_alives_before; // calls before the request, which do not count
    int requested_after;    // the argument of the request
    int quiet_calls;        // keep_alive calls after the request that see no quit
};

// Names the case in test listings.
void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScriptedConsoleQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(ScriptedConsoleQuit, ComesDuringTheCountedKeepAliveAndQueuesOneEscapeFirst)
{
    const QuitCase& c = GetParam();
    // A step with Shift held is already waiting, so the test can tell whether the Escape goes in
    // front of it and brings its own Shift state of 0.
    ScriptedConsole console({ { "m", 1 } });
    for (int i = 0; i < c.keep_alives_before; ++i)
        console.keep_alive();
    EXPECT_FALSE(console.quit_requested());
    console.request_quit_after_keep_alives(c.requested_after);
    for (int i = 0; i < c.quiet_calls; ++i) {
        EXPECT_FALSE(console.quit_requested()) << "before keep_alive call " << i + 1;
        console.keep_alive();
    }
    // The request is due by now: after no call at all for an argument of 0, or during the third
    // call for an argument of 3.
    EXPECT_TRUE(console.quit_requested());
    console.keep_alive();
    console.keep_alive();
    EXPECT_TRUE(console.quit_requested()) << "a quit stays";
    ASSERT_EQ(console.steps_left(), 2u) << "one Escape however often it is seen";
    EXPECT_EQ(console.read_key(KeyWait::until_event()), "\x1b");
    EXPECT_EQ(console.read_shift_state(), 0) << "the Shift state of the moment of the close";
    EXPECT_EQ(console.read_key(KeyWait::no_sleep()), "m");
    EXPECT_EQ(console.read_shift_state(), 1);
    // The two extra calls made after the quit are counted as well, so a pending or finished
    // request doesn't disturb the counter.
    EXPECT_EQ(console.keep_alive_calls(), c.keep_alives_before + c.quiet_calls + 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, ScriptedConsoleQuit,
    ::testing::Values(
        //        name                         before  after  quiet
        QuitCase{ "at_once",                      0,     0,     0 },
        QuitCase{ "at_once_for_less_than_zero",   2,    -1,     0 },
        QuitCase{ "during_the_first_call",        0,     1,     1 },
        QuitCase{ "counted_from_the_request",     5,     3,     3 }),
    testing::case_name<QuitCase>);
// clang-format on

TEST(ScriptedConsoleQuitRequest, NeverComesUnaskedNorEarly)
{
    ScriptedConsole console;
    for (int i = 0; i < 1000; ++i)
        console.keep_alive();
    EXPECT_FALSE(console.quit_requested());
    // As far off as a request can be, counted from 1000 calls on.
    console.request_quit_after_keep_alives(std::numeric_limits<int>::max());
    // Adding the 1000 earlier calls to the largest int would overflow, so the request has to be
    // tracked without such a sum. A wrapped target would look long past due and raise the quit
    // here.
    for (int i = 0; i < 1000; ++i)
        console.keep_alive();
    EXPECT_FALSE(console.quit_requested());
    EXPECT_EQ(console.steps_left(), 0u);
}

// Fills the text with blanks to the full screen width, the form in which text_row returns a row.
// An empty string becomes a blank row.
std::string padded(std::string text)
{
    text.resize(text_columns, ' ');
    return text;
}

// A starting cursor position and the row where the text ends up after scrolling. From row 10 the
// text lands on 11 and the prompt on 13; starts at 28, 29 and 30 all end with the text on 27 and
// the prompt on 29.
struct ReportCase {
    const char* name;
    int row;
    int column;
    int text_row; // where the report's text lands
};

// Names the case in test listings.
void PrintTo(const ReportCase& c, std::ostream* out)
{
    *out << c.name;
}

class FatalReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FatalReport, LineEndTextLineEndEmptyLineAndThePrompt)
{
    const ReportCase& c = GetParam();
    // Two keys are queued so that the test can see one taken by the report and the other left for
    // the next read.
    ScriptedConsole console({ { "x", 0 }, { "y", 0 } });
    console.screen.move_cursor(c.row, c.column);
    console.report_fatal_error("Disk full");
    EXPECT_EQ(console.screen.text_row(c.text_row), padded("Disk full"));
    EXPECT_EQ(console.screen.text_row(c.text_row + 1), padded(""));
    EXPECT_EQ(console.screen.text_row(c.text_row + 2), padded("Hit any key to return to system"));
    EXPECT_EQ(console.screen.cursor_row(), c.text_row + 2);
    // Columns count from 1 and the prompt has 31 characters, so the cursor rests on column 32.
    EXPECT_EQ(console.screen.cursor_column(), 32) << "no line end after the prompt";
    EXPECT_EQ(console.steps_left(), 1u) << "exactly one key acknowledges the report";
    EXPECT_EQ(console.read_key(KeyWait::no_sleep()), "y");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, FatalReport,
    ::testing::Values(ReportCase{ "at_the_top", 1, 1, 2 }, ReportCase{ "mid_row", 10, 33, 11 },
                    ReportCase{ "near_the_bottom", 26, 5, 27 },
                    // From row 28 on, each line end scrolls: the prompt ends on row 29.
                    ReportCase{ "row_28", 28, 1, 27 }, ReportCase{ "row_29", 29, 1, 27 },
                    ReportCase{ "row_30", 30, 70, 27 }),
    testing::case_name<ReportCase>);
// clang-format on

TEST(FatalReportAcknowledgement, AnEmptyScriptAcknowledgesAtOnce)
{
    ScriptedConsole console;
    // Reading a key from an empty script throws ScriptFinished, but the report must return
    // normally, so that exception may not leave it.
    console.report_fatal_error("Overflow");
    EXPECT_EQ(console.screen.text_row(4), padded("Hit any key to return to system"));
    EXPECT_EQ(console.steps_left(), 0u);
}

// Runs the test in a directory of its own, which it leaves again.
class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        // The process id keeps test processes running side by side out of each other's
        // directories. A directory left under the same id by an earlier run is removed first.
        base = fs::temp_directory_path() / ("domino-console-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override
    {
        // The process has to step out of the tree before it is removed, or later tests would start
        // in a directory that no longer exists.
        fs::current_path(previous);
        fs::remove_all(base);
    }

    fs::path previous;
    fs::path base;
};

TEST_F(DirectoryTest, CurrentDirectoryIsTheAbsolutePathWithUtf8Intact)
{
    // Two letters take two bytes each in UTF-8 and the name contains a blank, so the comparison
    // fails if the path is converted or cut anywhere.
    const fs::path accented = base / std::string("t\xC3\xA9li \xC5\x91sz");
    fs::create_directories(accented);
    fs::current_path(accented);
    ScriptedConsole console;
    EXPECT_EQ(console.current_directory(), accented.string());
}

TEST_F(DirectoryTest, CurrentDirectoryLongerThanAFirstGuess)
{
    // A path of well over a thousand bytes: the answer grows its buffer.
    fs::path deep = base;
    // Twenty names of 60 bytes, each with a separator, add 1220 bytes to the base path, while each
    // single name stays well within common file name limits.
    for (int i = 0; i < 20; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    fs::current_path(deep);
    ASSERT_GT(deep.string().size(), 1200u);
    ScriptedConsole console;
    EXPECT_EQ(console.current_directory(), deep.string());
}

TEST_F(DirectoryTest, AnOverriddenDirectoryIsAnsweredAsGiven)
{
    ScriptedConsole console;
    // The override is returned as it was given, with its trailing backslash, and the directory
    // needn't exist on the machine running the test.
    console.set_current_directory("C:\\DOMINO\\");
    EXPECT_EQ(console.current_directory(), "C:\\DOMINO\\");
}

} // namespace
} // namespace domino
