// The one picture of an export's files, built once beside the plan: the
// one-bit file's size and the standing picture's, lying or standing with the
// one quarter turn (geometry/file_turn.h) in the image frame and the y-up
// frame, the head in mm, the tile on it, the values drawn, and the name of
// every file. Every writer reads its sizes, its turn and its name here.
#pragma once

#include "geometry/file_turn.h"
#include "params/parameter_table.h"
#include "writers/bmp_files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace domino {

// The files of one tile, by kind.
struct FileNames {
    std::string one_bit;
    std::string element;
    std::string svg;
    std::string program; // .nc for GRBL, .ngc for LinuxCNC
    std::string dxf;
};

struct FilePicture {
    std::int64_t file_width_px = 0; // as the one-bit file's header
    std::int64_t file_height_px = 0;
    bool lying = false;
    double head_mm = 0;       // one pixel, as head_diameter_mm gives it
    double tile_width_mm = 0; // the outline, standing
    double tile_height_mm = 0;
    bool round_pips = false; // a pip's pocket may be a circle
    WorkingValues drawn{};   // the values the tile was drawn from
    FileNames names{};

    bool empty() const { return !(file_width_px > 0 && file_height_px > 0); }
    // The standing picture the tile is drawn in: lying, the file's rows are
    // its columns.
    std::int64_t standing_width_px() const { return lying ? file_height_px : file_width_px; }
    std::int64_t standing_height_px() const { return lying ? file_width_px : file_height_px; }
    FileTurn turn() const { return FileTurn{ lying, file_height_px }; }
};

// The name of a file beside the one-bit file: its ".bmp" swapped for
// `extension` ("dom1_34.bmp" and ".svg" give "dom1_34.svg"). Every file
// name but the BMP pair's comes from here.
std::string name_beside(const std::string& one_bit_name, std::string_view extension);

// The picture of the drawn values' files: `one_bit` is the one-bit file's
// layout, the pair's names as the export names them, `program_extension`
// the program's (".nc" or ".ngc").
FilePicture build_file_picture(const WorkingValues& drawn, const BmpLayout& one_bit, const std::string& one_bit_name,
                               const std::string& element_name, std::string_view program_extension);

} // namespace domino
