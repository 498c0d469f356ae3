// The drawn height and the hundredth of the width, each computed here only.
#include "params/drawn_values.h"

#include "base/numeric.h"

namespace domino {

float drawn_height_mm(float width_mm)
{
    return to_single(double{ width_mm } * 2);
}

float width_hundredth_of(float width_mm)
{
    return to_single(double{ width_mm } / 100);
}

DrawnValues drawn_values(const WorkingValues& working)
{
    DrawnValues drawn{ working, width_hundredth_of(working.width_mm) };
    drawn.working.height_mm = drawn_height_mm(working.width_mm);
    return drawn;
}

} // namespace domino
