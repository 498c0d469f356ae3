// The final owner of every plotted pixel, as the element file holds it: the
// runs of the recorded plots after every later plot has overwritten the
// earlier ones. The template's route mills these pixels, each element at its
// own depth, and no pixel of another element.
#pragma once

#include "geometry/plot_runs.h"

#include <cstdint>
#include <vector>

namespace domino {

// One run of pixels of one element after every later plot has overwritten
// the earlier ones: columns first_column..last_column of a standing row.
struct OwnedRun {
    std::int32_t row = 0;
    std::int32_t first_column = 0;
    std::int32_t last_column = 0;
    int element = 0;
};

// The element of the last plot that reached each pixel. Rows ascending,
// columns ascending within a row; neighbouring pieces of one element on a
// row are one run, so a pass drawn twice, or two passes that share a row,
// give one run.
std::vector<OwnedRun> final_owners(const RecordedPlots& plots);

} // namespace domino
