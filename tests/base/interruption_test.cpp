// The interrupt cleanup: a child process with files being written is sent
// SIGINT, SIGTERM or SIGHUP; it ends with 128 + the signal and one line that
// names the files not written, in the order they were begun, and leaves no
// temporary and every earlier file as it was. A signal the caller ignores
// stays ignored.
#include "base/interruption.h"

#include "base/output_file.h"
#include "file_test_support.h"

#include <csignal>
#include <memory>
#include <optional>

namespace domino::testing {
namespace {

struct InterruptCase {
    const char* name;
    // Begins (and maybe commits) files in the child, before the signal.
    std::function<void(std::vector<std::unique_ptr<OutputFile>>& files)> begin;
    std::string line; // on standard error, its end included
    // The directory afterwards besides "dom4_16.bmp".
    std::vector<std::string> left{};
    // Also left with named temporaries (an unnamed one leaves nothing).
    std::vector<std::string> left_when_named{};
};

// The signal the child raises, for a case that raises it earlier itself.
int signal_of_the_run = 0;

// Begins a file of `name`, with a byte written.
void begin_file(std::vector<std::unique_ptr<OutputFile>>& files, const std::string& name)
{
    files.push_back(std::make_unique<OutputFile>());
    files.back()->create(name, 8);
    files.back()->write_at(0, "B", 1);
}

void commit_file(std::vector<std::unique_ptr<OutputFile>>& files, std::size_t index)
{
    files[index]->flush();
    files[index]->commit();
}

struct ChildEnd {
    pid_t child = -1;
    int status = -1; // the exit status; -1 when ended by a signal
    std::string err;
};

// Runs `begin` in a child with the cleanup installed (the signal at its
// default, or ignored), then raises `signal_number`; a child that lives on
// ends its files and exits with 0.
ChildEnd interrupted_child(int signal_number, bool ignored_before, const InterruptCase& c)
{
    int err_pipe[2];
    if (::pipe(err_pipe) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(err_pipe[0]);
        ::dup2(err_pipe[1], STDERR_FILENO);
        std::signal(signal_number, ignored_before ? SIG_IGN : SIG_DFL);
        install_interrupt_cleanup("domino");
        signal_of_the_run = signal_number;
        {
            std::vector<std::unique_ptr<OutputFile>> files;
            try {
                c.begin(files);
            } catch (const FileError&) {
                ::_exit(3);
            }
            ::raise(signal_number);
        }
        ::_exit(0);
    }
    ::close(err_pipe[1]);
    ChildEnd end;
    end.child = child;
    char buffer[512];
    for (ssize_t got; (got = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;)
        end.err.append(buffer, static_cast<std::size_t>(got));
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status))
        end.status = WEXITSTATUS(status);
    return end;
}

// The signal, the case, and whether the temporaries are named.
using InterruptParam = std::tuple<int, InterruptCase, bool>;

class InterruptTest : public FilesTest, public ::testing::WithParamInterface<InterruptParam> {};

TEST_P(InterruptTest, EndsWith128PlusTheSignalNamesTheFilesAndRemovesTheTemporaries)
{
    const auto& [signal_number, c, named] = GetParam();
    std::optional<NamedTemporaries> named_only;
    if (named)
        named_only.emplace();
    write_text("dom4_16.bmp", "an earlier file");
    const ChildEnd end = interrupted_child(signal_number, false, c);
    EXPECT_EQ(end.status, 128 + signal_number);
    EXPECT_EQ(end.err, c.line);
    std::vector<std::string> expected = { "dom4_16.bmp" };
    expected.insert(expected.end(), c.left.begin(), c.left.end());
    if (named)
        expected.insert(expected.end(), c.left_when_named.begin(), c.left_when_named.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directory_listing(), expected);
    EXPECT_EQ(read_text("dom4_16.bmp"), "an earlier file");
}

TEST_P(InterruptTest, SignalIgnoredBeforeStaysIgnored)
{
    const auto& [signal_number, c, named] = GetParam();
    std::optional<NamedTemporaries> named_only;
    if (named)
        named_only.emplace();
    const ChildEnd end = interrupted_child(signal_number, true, c);
    EXPECT_EQ(end.status, 0) << "the ignored signal ended the child";
    EXPECT_EQ(end.err, "");
}

// clang-format off
const InterruptCase interrupt_cases[] = {
    { "no_file_begun", [](auto&) {}, "domino: interrupted\n" },
    { "one_file", [](auto& files) { begin_file(files, "dom4_16.bmp"); },
      "domino: interrupted; dom4_16.bmp not written\n" },
    { "two_files_in_the_order_begun",
      [](auto& files) { begin_file(files, "dom4_16.bmp"); begin_file(files, "dom1_16.bmp"); },
      "domino: interrupted; dom4_16.bmp, dom1_16.bmp not written\n" },
    { "committed_file_not_named",
      [](auto& files) { begin_file(files, "dom1_15.bmp"); begin_file(files, "dom4_16.bmp"); commit_file(files, 0); },
      "domino: interrupted; dom4_16.bmp not written\n", { "dom1_15.bmp" } },
    // The freed slot of the first file holds the third: still named last.
    { "reused_slot_keeps_the_order",
      [](auto& files) {
          begin_file(files, "dom4_15.bmp");
          begin_file(files, "dom1_15.bmp");
          commit_file(files, 0);
          begin_file(files, "dom4_16.bmp");
      },
      "domino: interrupted; dom1_15.bmp, dom4_16.bmp not written\n", { "dom4_15.bmp" } },
    { "abandoned_file_not_named",
      [](auto& files) { begin_file(files, "dom4_16.bmp"); files[0]->abandon(); begin_file(files, "sub.svg"); },
      "domino: interrupted; sub.svg not written\n" },
    { "control_characters_kept_off_the_line", [](auto& files) { begin_file(files, "dom\n1_16.bmp"); },
      "domino: interrupted; dom?1_16.bmp not written\n" },
    // Beyond the registry's sixteen files the rest go unnamed: the
    // seventeenth's temporary is left to the next sweep where it has a name.
    { "more_files_than_the_registry_holds",
      [](auto& files) {
          for (int i = 0; i < 17; ++i)
              begin_file(files, "f" + std::to_string(i + 10));
      },
      "domino: interrupted; f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25 "
      "not written\n", {}, { "f26.tmp1" } },
    // A signal held while a file comes into being is handled once the file
    // is registered: the line names it and nothing is left.
    { "signal_while_a_file_is_created",
      [](auto& files) {
          const interrupt_cleanup::HeldSignals held;
          ::raise(signal_of_the_run);
          begin_file(files, "dom1_16.bmp");
      },
      "domino: interrupted; dom1_16.bmp not written\n" },
    // A text still being built has no file yet: named all the same.
    { "text_being_built",
      [](auto& files) {
          begin_file(files, "dom1_16.bmp");
          commit_file(files, 0);
          static std::optional<interrupt_cleanup::PendingFile> pending;
          pending.emplace("dom1_16.nc");
      },
      "domino: interrupted; dom1_16.nc not written\n", { "dom1_16.bmp" } },
    { "text_written_not_named",
      [](auto&) { const interrupt_cleanup::PendingFile pending("dom1_16.nc"); },
      "domino: interrupted\n" },
};
// clang-format on

std::string interrupt_name(const ::testing::TestParamInfo<InterruptParam>& info)
{
    const int signal_number = std::get<0>(info.param);
    const char* signal_name = signal_number == SIGINT ? "int" : signal_number == SIGTERM ? "term" : "hup";
    return std::string(signal_name) + "_" + std::get<1>(info.param).name +
           (std::get<2>(info.param) ? "_named" : "_unnamed");
}

void PrintTo(const InterruptParam& param, std::ostream* out)
{
    *out << std::get<0>(param) << " " << std::get<1>(param).name << (std::get<2>(param) ? " named" : " unnamed");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                                            ::testing::ValuesIn(interrupt_cases), ::testing::Bool()),
                         interrupt_name);

} // namespace
} // namespace domino::testing
