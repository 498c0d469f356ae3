// The small lopsided picture of the G-code tests: a standing picture 6 px
// wide and 4 high (at a 0.5 mm head in the tests): pip 1 on rows 0 to 2 (its
// middle pass drawn twice), the separator across row 3, pip 3 a single pixel
// (a step) at the top right.
#pragma once

#include "geometry/plot_runs.h"

namespace domino::testing {

inline RecordedPlots small_plots()
{
    PlotRecorder recorder(6, 4);
    recorder.begin_element(1, ElementKind::pip);
    recorder.plot_run(1, 1, 4, 1);
    recorder.plot_run(1, 1, 4, 1);
    recorder.plot_run(0, 2, 3, 1);
    recorder.plot_run(2, 1, 3, 1);
    recorder.begin_element(2, ElementKind::separator);
    recorder.plot_run(3, 0, 5, 2);
    recorder.begin_element(3, ElementKind::pip);
    recorder.plot_step(StepPoint{ 5.5f, 0.2f }, 3);
    return recorder.plots();
}

} // namespace domino::testing
