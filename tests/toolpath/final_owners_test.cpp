// The final owner of every plotted pixel: the last plot wins, pieces of one
// element on a row join, rows and columns come sorted.
#include "toolpath/final_owners.h"

#include "support/case_name.h"

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

struct OwnersCase {
    const char* name;
    std::vector<PlotRun> plotted; // in plotting order
    std::vector<OwnedRun> owners;
};

void PrintTo(const OwnersCase& c, std::ostream* out)
{
    *out << c.name;
}

class FinalOwnersTest : public ::testing::TestWithParam<OwnersCase> {};

TEST_P(FinalOwnersTest, AreTheLastPlotOfEveryPixelRowByRow)
{
    RecordedPlots plots;
    plots.standing_width_px = 40;
    plots.standing_height_px = 40;
    plots.runs = GetParam().plotted;
    const std::vector<OwnedRun> owners = final_owners(plots);
    ASSERT_EQ(owners.size(), GetParam().owners.size());
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const OwnedRun& got = owners[i];
        const OwnedRun& want = GetParam().owners[i];
        EXPECT_EQ(got.row, want.row) << "run " << i;
        EXPECT_EQ(got.first_column, want.first_column) << "run " << i;
        EXPECT_EQ(got.last_column, want.last_column) << "run " << i;
        EXPECT_EQ(got.element, want.element) << "run " << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, FinalOwnersTest,
    ::testing::Values(
        OwnersCase{ "a_pass_drawn_twice_is_one_run", { { 3, 2, 9, 1 }, { 3, 2, 9, 1 } }, { { 3, 2, 9, 1 } } },
        OwnersCase{ "overlapping_passes_of_one_element_join", { { 3, 2, 6, 1 }, { 3, 5, 9, 1 } }, { { 3, 2, 9, 1 } } },
        OwnersCase{ "touching_passes_join", { { 3, 2, 4, 1 }, { 3, 5, 9, 1 } }, { { 3, 2, 9, 1 } } },
        OwnersCase{ "a_gap_keeps_two_runs", { { 3, 2, 4, 1 }, { 3, 6, 9, 1 } }, { { 3, 2, 4, 1 }, { 3, 6, 9, 1 } } },
        OwnersCase{ "a_later_element_overwrites_the_middle", { { 0, 0, 9, 1 }, { 0, 3, 5, 2 } },
                    { { 0, 0, 2, 1 }, { 0, 3, 5, 2 }, { 0, 6, 9, 1 } } },
        OwnersCase{ "an_earlier_element_covered_whole_is_gone", { { 0, 3, 5, 1 }, { 0, 0, 9, 2 } }, { { 0, 0, 9, 2 } } },
        OwnersCase{ "three_layered_plots", { { 0, 0, 9, 1 }, { 0, 2, 7, 2 }, { 0, 4, 5, 3 } },
                    { { 0, 0, 1, 1 }, { 0, 2, 3, 2 }, { 0, 4, 5, 3 }, { 0, 6, 7, 2 }, { 0, 8, 9, 1 } } },
        OwnersCase{ "the_last_plot_wins_also_for_an_earlier_number", { { 0, 0, 4, 5 }, { 0, 2, 3, 1 } },
                    { { 0, 0, 1, 5 }, { 0, 2, 3, 1 }, { 0, 4, 4, 5 } } },
        OwnersCase{ "rows_and_columns_sorted", { { 7, 10, 12, 2 }, { 1, 5, 5, 1 }, { 7, 0, 3, 1 } },
                    { { 1, 5, 5, 1 }, { 7, 0, 3, 1 }, { 7, 10, 12, 2 } } },
        OwnersCase{ "nothing_plotted", {}, {} }),
    testing::case_name<OwnersCase>);
// clang-format on

} // namespace
} // namespace domino
