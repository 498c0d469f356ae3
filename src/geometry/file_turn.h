// The quarter turn of the lying layout, in one place for every writer: the
// tile is always laid out standing, and lying the files show the standing
// picture turned a quarter turn counter-clockwise. The BMP pair, the SVG, the
// G-code and the DXF all turn their standing points through it.
#pragma once

#include <cstdint>

namespace domino {

// A pixel of a file: its column, and its row counted from the bottom edge
// (the order the BMP files store their rows in).
struct FilePixel {
    std::int64_t column = 0;
    std::int64_t rows_below = 0;
};

// A point of a file in pixel units, x to the right and y down from the top
// edge (the frame an image viewer and the SVG show).
struct FilePoint {
    double x = 0;
    double y = 0;
};

struct FileTurn {
    bool lying = false;
    std::int64_t file_height_px = 0;

    // Standing pixel (x, y): column x, row y from the top. Lying: file column
    // y, and row x from the bottom.
    FilePixel pixel(std::int64_t x, std::int64_t y) const
    {
        return lying ? FilePixel{ y, x } : FilePixel{ x, file_height_px - 1 - y };
    }

    // The continuous standing point (x, y): lying, the square [x, x + 1) x
    // [y, y + 1) of standing pixel units lands on file column y and the rows
    // H - x - 1 to H - x from the top, so the point lies at (y, H - x).
    FilePoint point(double x, double y) const
    {
        return lying ? FilePoint{ y, static_cast<double>(file_height_px) - x } : FilePoint{ x, y };
    }

    // The same point in the y-up frame (x to the right, y up from the
    // file's lower edge, pixel units) that the DXF draws in: lying (y, x),
    // standing (x, H - y).
    FilePoint up_point(double x, double y) const
    {
        return lying ? FilePoint{ y, x } : FilePoint{ x, static_cast<double>(file_height_px) - y };
    }
};

} // namespace domino
