// The picture of the files from the drawn values, the one-bit layout and the
// names.
#include "export/file_picture.h"

namespace domino {

FilePicture build_file_picture(const WorkingValues& drawn, const BmpLayout& one_bit, const ExportNames& names,
                               GcodeDialect dialect)
{
    FilePicture picture;
    picture.file_width_px = one_bit.file_width_px;
    picture.file_height_px = one_bit.file_height_px;
    picture.lying = is_lying(drawn.orientation);
    picture.head_mm = head_diameter_mm(drawn.tool_diameter_mm);
    picture.tile_width_mm = double{ drawn.width_mm };
    picture.tile_height_mm = double{ drawn.height_mm };
    picture.round_pips = drawn.pip_type == static_cast<float>(PipType::round);
    picture.drawn = drawn;
    picture.names.one_bit = names.one_bit_name;
    picture.names.element = names.element_name;
    picture.names.svg = name_beside(names.one_bit_name, ".svg");
    picture.names.program = name_beside(names.one_bit_name, dialect == GcodeDialect::linuxcnc ? ".ngc" : ".nc");
    picture.names.dxf = name_beside(names.one_bit_name, ".dxf");
    return picture;
}

} // namespace domino
