// Build-time tool: draws the layout banner's icon on a screen exactly as the
// program does and writes the 64 x 64 pixels around it as a PAM picture with
// an alpha channel (the icon's colour opaque, everything else transparent).
// The build scales it by whole factors into the desktop icons.
// Usage: icon_gen OUTPUT.pam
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_gen OUTPUT.pam\n");
        return 2;
    }
    domino::Screen screen;
    domino::draw_orientation_icon(screen);

    std::string picture = "P7\nWIDTH " + std::to_string(icon_side_px) + "\nHEIGHT " +
                          std::to_string(icon_side_px) +
                          "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = icon_top_px; y < icon_top_px + icon_side_px; ++y) {
        for (int x = icon_left_px; x < icon_left_px + icon_side_px; ++x) {
            const int colour = screen.pixel(x, y);
            const domino::Rgb rgb = domino::vga_palette[static_cast<std::size_t>(colour)];
            picture += static_cast<char>(rgb.red);
            picture += static_cast<char>(rgb.green);
            picture += static_cast<char>(rgb.blue);
            picture += static_cast<char>(colour == 0 ? 0 : 255);
        }
    }

    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(picture.data(), 1, picture.size(), file) == picture.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
