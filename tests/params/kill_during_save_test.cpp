// A save killed at any moment: child processes save the settings in a loop
// and are killed with SIGKILL after a random time, hundreds of times. The
// settings file is always one whole content, the old or the new, and what a
// killed save leaves behind is cleared by the next save that completes.
#include "base/failure.h"
#include "params/settings.h"
#include "support/files.h"
#include "support/temp_directory.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace domino {
namespace {

namespace fs = std::filesystem;

ParameterState factory_state()
{
    ParameterState state;
    set_factory_working_values(state.working);
    init_parameter_table(state);
    return state;
}

// The other content: every value changed, and longer, so that a file cut
// short or made of both would show.
ParameterState edited_state()
{
    ParameterState state = factory_state();
    for (std::size_t i = 0; i < state.parameter_table.size(); ++i)
        state.parameter_table[i].value = 1234.567f + static_cast<float>(i);
    return state;
}

class KillDuringSaveTest : public testing::TempDirTest {};

TEST_F(KillDuringSaveTest, FileIsAlwaysOldOrNewAndLeftoversDoNotPileUp)
{
    const ParameterState old_state = factory_state();
    const ParameterState new_state = edited_state();
    const std::string old_text = settings_text(old_state);
    const std::string new_text = settings_text(new_state);
    ASSERT_LT(old_text.size(), new_text.size());
    save_settings(old_state);

    constexpr int kills = 300;
    std::mt19937 random(20240613);
    // Up to a few saves' time, so that kills fall into every step of one.
    std::uniform_int_distribution<int> delay_us(0, 4000);
    // Killed children since the last one that completed a save, this one
    // included: each can leave one temporary behind.
    std::size_t kills_since_completed_save = 0;
    for (int round = 0; round < kills; ++round) {
        // The child sends a byte after each save that has completed (its
        // clearing of leftovers included), so the bound below follows what
        // happened, not how fast this machine happens to be.
        int completed[2];
        ASSERT_EQ(::pipe(completed), 0);
        ASSERT_EQ(::fcntl(completed[1], F_SETFL, O_NONBLOCK), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(completed[0]);
            for (bool next_new = true;; next_new = !next_new) {
                try {
                    save_settings(next_new ? new_state : old_state);
                } catch (const FileError&) {
                    ::_exit(2);
                }
                const char done = 1;
                [[maybe_unused]] const ssize_t sent = ::write(completed[1], &done, 1);
            }
        }
        ::close(completed[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself, status " << status;
        char done = 0;
        const bool saved = ::read(completed[0], &done, 1) == 1;
        ::close(completed[0]);
        kills_since_completed_save = saved ? 1 : kills_since_completed_save + 1;

        const std::string text = testing::read_text(std::string(settings_file_name));
        ASSERT_TRUE(text == old_text || text == new_text)
            << "after kill " << round << " the file holds " << text.size() << " bytes: \"" << text << "\"";
        std::size_t leftovers = 0;
        for (const auto& entry : fs::directory_iterator(directory())) {
            if (entry.path().filename() == settings_file_name)
                continue;
            ++leftovers;
            EXPECT_LE(entry.file_size(), new_text.size()) << entry.path() << " grew past one settings file";
        }
        // A completed save clears what the killed children before it left;
        // each kill since can add one more, and no more.
        ASSERT_LE(leftovers, kills_since_completed_save)
            << "temporaries of killed saves pile up (after kill " << round << ")";
    }

    // The next save that completes, as at the next Escape, leaves the
    // directory as it found it: the settings file alone.
    save_settings(new_state);
    EXPECT_EQ(testing::read_text(std::string(settings_file_name)), new_text);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{ std::string(settings_file_name) });
}

} // namespace
} // namespace domino
