// Replays every stored fuzz input, the seed corpus and the regression inputs
// of every target, through the same property checks the fuzz targets run
// (without the whole-program target's bound on the time of a pass).
#include "fuzz/command_line_properties.h"
#include "fuzz/fuzz_properties.h"
#include "fuzz/program_properties.h"
#include "support/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

std::filesystem::path source_dir()
{
    if (const char* dir = std::getenv("DOMINO_SOURCE_DIR"))
        return dir;
    // Run by hand: this file lies in tests/app/ of the source tree.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(dir))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Target {
    const char* name;
    std::string (*check)(std::string_view);
};

const Target targets[] = {
    { "settings", fuzz::check_settings_input },
    { "number_format", fuzz::check_number_format_input },
    { "program", [](std::string_view bytes) { return fuzz::check_program_input(bytes); } },
    { "command_line", fuzz::check_command_line_input },
};

TEST(FuzzReplay, StoredInputsKeepEveryProperty)
{
    for (const Target& target : targets) {
        const auto corpus = files_in(source_dir() / "fuzz" / "corpus" / target.name);
        // An empty list would mean the folder was not found, and nothing tested.
        ASSERT_FALSE(corpus.empty()) << "no seed inputs for " << target.name << " under " << source_dir();
        auto inputs = corpus;
        const auto regressions = files_in(source_dir() / "fuzz" / "regressions" / target.name);
        inputs.insert(inputs.end(), regressions.begin(), regressions.end());
        for (const auto& path : inputs)
            EXPECT_EQ(target.check(testing::read_text(path)), "") << path;
    }
}

// Every stored input lies in the folder of a target that the replay above
// knows: a folder for a new or renamed target, or a file left loose beside
// the folders, would otherwise never be replayed.
TEST(FuzzReplay, EveryStoredInputBelongsToAReplayedTarget)
{
    for (const char* store : { "corpus", "regressions" }) {
        const std::filesystem::path dir = source_dir() / "fuzz" / store;
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory()) {
                const bool known = std::any_of(std::begin(targets), std::end(targets),
                                               [&](const Target& target) { return name == target.name; });
                EXPECT_TRUE(known) << entry.path() << " is the folder of no replayed target";
                for (const auto& inner : std::filesystem::directory_iterator(entry.path()))
                    EXPECT_TRUE(inner.is_regular_file()) << inner.path() << " lies too deep to be replayed";
            } else {
                EXPECT_EQ(name, "README.md") << entry.path() << " lies outside every target's folder";
            }
        }
    }
}

} // namespace
} // namespace domino
