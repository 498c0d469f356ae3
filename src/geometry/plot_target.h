// Where the tool-path stepping hands its steps: the interface an export
// implements with its open files. The geometry knows no file.
#pragma once

#include <cstdint>

namespace domino {

// A step point of the tool-path stepping, in bitmap pixels of the standing
// picture, unrounded.
struct StepPoint {
    float x = 0;
    float y = 0;
};

// What an element of a tile is: a pip or the separator band.
enum class ElementKind { pip, separator };

// Where an export's steps go: the one record of its drawing, which every file
// is written from. draw_tile hands each step point over in drawing order together with the number of the element it
// belongs to.
class PlotTarget {
public:
    virtual ~PlotTarget() = default;
    // An element begins; its passes follow. Once per element, never per
    // step: a target that has no use for it ignores it.
    virtual void begin_element(int /*element*/, ElementKind /*kind*/) {}
    // One pass that has steps inside the picture, before they are plotted:
    // the first and the last of those steps, in drawing order (the same
    // point for a single step). Once per pass; ignored unless wanted.
    virtual void plot_pass(StepPoint /*first*/, StepPoint /*last*/, int /*element*/) {}
    // One step point: floored and recorded for the files (which turn it for
    // the lying layout); a point outside the picture is dropped.
    virtual void plot_step(StepPoint point, int element) = 0;
    // The steps of one pass that are known to land, once each, on the columns
    // first_column to last_column (first_column <= last_column) of the
    // standing picture's row `row`: the pixels that plot_step would give for
    // each of them, plotted at once. Columns outside the picture are dropped.
    virtual void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) = 0;
};

} // namespace domino
