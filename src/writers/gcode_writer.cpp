// The program of one export from the one record and the one picture.
#include "writers/gcode_writer.h"

#include "writers/gcode_program.h"

#include <utility>

namespace domino {

Rendered GcodeWriter::render(const WriterInput& input, const Options& options)
{
    const FilePicture& picture = input.picture;
    // A picture of no pixel has nothing to mill: no program, as no SVG.
    if (picture.empty())
        return Skipped{ no_pixel_reason, {} };
    GcodeTile tile;
    tile.program_name = picture.names.program;
    tile.one_bit_name = picture.names.one_bit;
    tile.element_name = picture.names.element;
    tile.working = picture.drawn;
    tile.file_width_px = picture.file_width_px;
    tile.file_height_px = picture.file_height_px;
    tile.lying = picture.lying;
    tile.head_mm = picture.head_mm;
    // The design as the files lay it out, and the picture's corner on it.
    tile.design = laid_out(input.design, picture.lying);
    tile.picture_corner = domino::picture_corner(
        tile.design,
        BitmapSize{ static_cast<float>(picture.standing_width_px()), static_cast<float>(picture.standing_height_px()) },
        picture.head_mm);
    GcodeProgram program = make_gcode_program(input.record, tile, options.settings, options.max_bytes);
    if (program.too_large)
        return Skipped{ gcode_skipped_reason, gcode_skipped_message };
    return RenderedFile{ std::move(program.buffer), program.start };
}

} // namespace domino
