// The pace of an export apart from its files: the keep-alives of the paced
// plot target and what reaches the target behind it, the progress and the
// keep-alive of every band written, and the flush on a worker with a close
// of the window seen while it runs.
#include "export/export_pacer.h"

#include "base/failure.h"
#include "console/scripted_console.h"
#include "support/case_name.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

// Counts what reaches it.
class CountingTarget final : public PlotTarget {
public:
    void begin_element(int, ElementKind) override { ++elements; }
    void plot_pass(StepPoint, StepPoint, int) override { ++passes; }
    void plot_step(StepPoint, int) override { ++steps; }
    void plot_run(std::int64_t, std::int64_t first_column, std::int64_t last_column, int) override
    {
        ++runs;
        if (first_column <= last_column)
            run_columns += static_cast<std::uint64_t>(last_column - first_column) + 1;
    }

    std::uint64_t elements = 0;
    std::uint64_t passes = 0;
    std::uint64_t steps = 0;
    std::uint64_t runs = 0;
    std::uint64_t run_columns = 0;
};

// What the drawing hands the paced target: `count` calls of one kind.
enum class PlotKind { step, run_of_four, reversed_run, pass, element };

struct PlotBatch {
    PlotKind kind;
    std::uint64_t count;
};

void plot(PlotTarget& target, const PlotBatch& batch)
{
    for (std::uint64_t i = 0; i < batch.count; ++i) {
        switch (batch.kind) {
        case PlotKind::step:
            target.plot_step(StepPoint{ 1.5f, 2.5f }, 1);
            break;
        case PlotKind::run_of_four:
            target.plot_run(3, 10, 13, 1);
            break;
        case PlotKind::reversed_run:
            target.plot_run(3, 13, 10, 1);
            break;
        case PlotKind::pass:
            target.plot_pass(StepPoint{ 0, 0 }, StepPoint{ 5, 0 }, 1);
            break;
        case PlotKind::element:
            target.begin_element(1, ElementKind::pip);
            break;
        }
    }
}

struct PacedCase {
    const char* name;
    std::vector<PlotBatch> batches;
    int keep_alives;
};

void PrintTo(const PacedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PacedPlotTargetTest : public ::testing::TestWithParam<PacedCase> {};

// A keep-alive once plots_per_keep_alive plots have come: a step is one plot,
// a run one per column; an empty run, a pass and an element none. Every call
// goes on unchanged.
TEST_P(PacedPlotTargetTest, KeepsTheWindowAliveByThePlotsAndPassesEveryCallOn)
{
    const PacedCase& c = GetParam();
    ScriptedConsole console;
    ExportPacer pacer{ console, nullptr };
    CountingTarget next;
    PacedPlotTarget paced{ next, pacer };
    CountingTarget expected;
    for (const PlotBatch& batch : c.batches) {
        plot(paced, batch);
        plot(expected, batch);
    }
    EXPECT_EQ(console.keep_alive_calls(), c.keep_alives);
    EXPECT_EQ(next.elements, expected.elements);
    EXPECT_EQ(next.passes, expected.passes);
    EXPECT_EQ(next.steps, expected.steps);
    EXPECT_EQ(next.runs, expected.runs);
    EXPECT_EQ(next.run_columns, expected.run_columns);
}

constexpr std::uint64_t per_keep_alive = plots_per_keep_alive;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Plots, PacedPlotTargetTest,
    ::testing::Values(
        PacedCase{ "one_step_short", { { PlotKind::step, per_keep_alive - 1 } }, 0 },
        PacedCase{ "steps_enough", { { PlotKind::step, per_keep_alive } }, 1 },
        PacedCase{ "steps_for_three", { { PlotKind::step, 3 * per_keep_alive + 7 } }, 3 },
        PacedCase{ "runs_by_their_columns", { { PlotKind::run_of_four, per_keep_alive / 4 } }, 1 },
        PacedCase{ "runs_and_steps_together",
                   { { PlotKind::run_of_four, per_keep_alive / 8 }, { PlotKind::step, per_keep_alive / 2 } }, 1 },
        PacedCase{ "empty_runs_count_nothing", { { PlotKind::reversed_run, 2 * per_keep_alive } }, 0 },
        PacedCase{ "passes_and_elements_count_nothing",
                   { { PlotKind::pass, 2 * per_keep_alive }, { PlotKind::element, 2 * per_keep_alive } }, 0 }),
    testing::case_name<PacedCase>);
// clang-format on

// A close seen at a keep-alive throws before the plot that reached it goes on.
TEST(PacedPlotTarget, CloseStopsThePlotThatSawIt)
{
    for (const PlotKind kind : { PlotKind::step, PlotKind::run_of_four }) {
        SCOPED_TRACE(kind == PlotKind::step ? "step" : "run");
        ScriptedConsole console;
        console.request_quit_after_keep_alives(1);
        ExportPacer pacer{ console, nullptr };
        CountingTarget next;
        PacedPlotTarget paced{ next, pacer };
        const std::uint64_t calls = kind == PlotKind::step ? per_keep_alive : per_keep_alive / 4;
        plot(paced, PlotBatch{ kind, calls - 1 });
        EXPECT_THROW(plot(paced, PlotBatch{ kind, 1 }), ExportCancelled);
        EXPECT_EQ(next.steps + next.runs, calls - 1);
    }
}

// Keeps what it is told of the progress and of the files created.
class ProgressObserver final : public ExportObserver {
public:
    void set_tile_started(std::size_t, std::size_t) override {}
    void tile_started(const ExportNames&, std::uint64_t) override {}
    void file_created(const std::string& name) override { created.push_back(name); }
    void tile_progress(std::uint64_t points) override { progress.push_back(points); }
    void file_written(const std::string&) override {}

    std::vector<std::string> created;
    std::vector<std::uint64_t> progress;
};

struct BandCase {
    const char* name;
    BmpWriteProgress written;
    std::optional<std::uint64_t> told; // nothing: no progress told
};

void PrintTo(const BandCase& c, std::ostream* out)
{
    *out << c.name;
}

class BandWrittenTest : public ::testing::TestWithParam<BandCase> {};

// The share of the bytes written, of the recorded points, at most 99 %
// (the rest is told once both files are in place), rounded down; a
// keep-alive after every band.
TEST_P(BandWrittenTest, TellsTheShareOfThePointsAndKeepsTheWindowAlive)
{
    const BandCase& c = GetParam();
    ScriptedConsole console;
    ProgressObserver observer;
    ExportPacer pacer{ console, &observer };
    pacer.band_written(c.written);
    EXPECT_EQ(console.keep_alive_calls(), 1);
    if (c.told)
        EXPECT_EQ(observer.progress, std::vector<std::uint64_t>{ *c.told });
    else
        EXPECT_TRUE(observer.progress.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Bands, BandWrittenTest,
    // { points, bytes_total, bytes_done }
    ::testing::Values(BandCase{ "half", { 1000, 100, 50 }, 500 },
                      BandCase{ "a_third_rounds_down", { 7, 3, 1 }, 2 },
                      BandCase{ "all_bytes_are_99_percent", { 1000, 100, 100 }, 990 },
                      BandCase{ "no_byte_yet", { 1000, 100, 0 }, 0 },
                      BandCase{ "no_bytes_at_all_tell_nothing", { 1000, 0, 0 }, std::nullopt }),
    testing::case_name<BandCase>);
// clang-format on

TEST(ExportPacer, CloseAtABandThrowsAfterTheProgressAndTellsTheFilesCreated)
{
    ScriptedConsole console;
    ProgressObserver observer;
    ExportPacer pacer{ console, &observer };
    pacer.file_created("dom4_34.bmp");
    console.request_quit_after_keep_alives(1);
    EXPECT_THROW(pacer.band_written(BmpWriteProgress{ 10, 4, 2 }), ExportCancelled);
    EXPECT_EQ(observer.progress, std::vector<std::uint64_t>{ 5 });
    EXPECT_EQ(observer.created, std::vector<std::string>{ "dom4_34.bmp" });
    // The window has no observer: only the keep-alives.
    ExportPacer window{ console, nullptr };
    EXPECT_NO_THROW(window.file_created("dom1_34.bmp"));
    EXPECT_THROW(window.band_written(BmpWriteProgress{ 10, 4, 2 }), ExportCancelled);
}

// A console that notes, for the work on the worker thread, that the window
// was kept alive while it ran.
class WatchedConsole final : public ScriptedConsole {
public:
    void keep_alive() override
    {
        ScriptedConsole::keep_alive();
        kept_alive.store(true);
    }
    std::atomic<bool> kept_alive{ false };
};

struct BlockingCase {
    const char* name;
    bool close_during_work;
    bool work_fails;
    bool cancelled;
};

void PrintTo(const BlockingCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunBlockingTest : public ::testing::TestWithParam<BlockingCase> {};

// The work runs to its end on another thread while the window is kept alive;
// a close meanwhile cancels only after it ended, and a failure of the work
// is thrown in any case.
TEST_P(RunBlockingTest, EndsTheWorkThenReportsItsFailureOrTheClose)
{
    const BlockingCase& c = GetParam();
    WatchedConsole console;
    if (c.close_during_work)
        console.request_quit_after_keep_alives(1);
    ExportPacer pacer{ console, nullptr };
    std::atomic<bool> ended{ false };
    const auto work = [&] {
        // Waits for a keep-alive: the window is kept alive while it runs.
        while (!console.kept_alive.load())
            std::this_thread::yield();
        ended.store(true);
        if (c.work_fails)
            throw FileError{ "Disk full", "dom4_34.bmp" };
    };
    if (c.work_fails)
        EXPECT_THROW(pacer.run_blocking(work), FileError);
    else if (c.cancelled)
        EXPECT_THROW(pacer.run_blocking(work), ExportCancelled);
    else
        EXPECT_NO_THROW(pacer.run_blocking(work));
    EXPECT_TRUE(ended.load()) << "the work was left unfinished";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Work, RunBlockingTest,
    ::testing::Values(BlockingCase{ "ends", false, false, false },
                      BlockingCase{ "close_meanwhile", true, false, true },
                      BlockingCase{ "failure_wins_over_a_close", true, true, false },
                      BlockingCase{ "failure", false, true, false }),
    testing::case_name<BlockingCase>);
// clang-format on

} // namespace
} // namespace domino
