// The picture of the files in millimetres, from the working values and the
// one-bit file's layout.
#include "export/true_picture.h"

#include "export/true_scale.h"

namespace domino {

TruePicture true_picture(const WorkingValues& working, const BmpLayout& one_bit)
{
    return TruePicture{ one_bit.file_width_px,         one_bit.file_height_px,
                        is_lying(working.orientation), head_diameter_mm(working.tool_diameter_mm),
                        double{ working.width_mm },    double{ working.height_mm } };
}

} // namespace domino
