// Build-time tool: draws the layout banner's icon on a screen exactly as the
// program does and writes the 64 x 64 pixels around it as a PAM picture with
// an alpha channel (the icon's colour opaque, everything else transparent),
// and the same picture reduced by half, where a pixel takes the icon's colour
// when any of its four is lit: the icon's lines are one pixel thin, and an
// average would leave them half transparent. The build enlarges the first by
// a whole factor for the largest icon.
// Usage: icon_gen OUTPUT-64.pam OUTPUT-32.pam
#include "console/screen.h"
#include "ui/status_screen.h"

#include <cstdio>
#include <string>

namespace {

// The icon's pixels lie in x 5 to 61 and y 20 to 58 of the screen; this square
// holds them with a margin on every side.
constexpr int icon_left_px = 1;
constexpr int icon_top_px = 7;
constexpr int icon_side_px = 64;

// The colour of the icon's square at (x, y) with `factor` screen pixels to a
// side per picture pixel: the first lit one of them, or 0.
int reduced_colour(const domino::Screen& screen, int x, int y, int factor)
{
    for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx)
            if (const int colour = screen.pixel(icon_left_px + x * factor + dx, icon_top_px + y * factor + dy))
                return colour;
    return 0;
}

bool write_picture(const domino::Screen& screen, const char* name, int factor)
{
    const int side = icon_side_px / factor;
    std::string picture = "P7\nWIDTH " + std::to_string(side) + "\nHEIGHT " + std::to_string(side) +
                          "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int colour = reduced_colour(screen, x, y, factor);
            const domino::Rgb rgb = domino::vga_palette[static_cast<std::size_t>(colour)];
            picture += static_cast<char>(rgb.red);
            picture += static_cast<char>(rgb.green);
            picture += static_cast<char>(rgb.blue);
            picture += static_cast<char>(colour == 0 ? 0 : 255);
        }
    }
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        std::perror(name);
        return false;
    }
    const bool written = std::fwrite(picture.data(), 1, picture.size(), file) == picture.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(name);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_gen OUTPUT-64.pam OUTPUT-32.pam\n");
        return 2;
    }
    domino::Screen screen;
    domino::draw_orientation_icon(screen);
    return write_picture(screen, argv[1], 1) && write_picture(screen, argv[2], 2) ? 0 : 1;
}
