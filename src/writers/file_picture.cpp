// The picture of the files from the drawn values, the one-bit layout and the
// names.
#include "writers/file_picture.h"

#include "writers/head_pitch.h"

namespace domino {

std::string name_beside(const std::string& one_bit_name, std::string_view extension)
{
    constexpr std::string_view bitmap_suffix = ".bmp";
    std::string name = one_bit_name;
    if (std::string_view(name).ends_with(bitmap_suffix))
        name.resize(name.size() - bitmap_suffix.size());
    name += extension;
    return name;
}

FilePicture build_file_picture(const WorkingValues& drawn, const BmpLayout& one_bit, const std::string& one_bit_name,
                               const std::string& element_name, std::string_view program_extension)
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
    picture.names.one_bit = one_bit_name;
    picture.names.element = element_name;
    picture.names.svg = name_beside(one_bit_name, ".svg");
    picture.names.program = name_beside(one_bit_name, program_extension);
    picture.names.dxf = name_beside(one_bit_name, ".dxf");
    return picture;
}

} // namespace domino
