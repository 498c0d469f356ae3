// Program entry: opens the window console and runs the program on it. The
// palette generator lives here, outside the program state, so that its random
// sequence runs on across restarts.
#include "app/program.h"
#include "bitmap/export.h"
#include "platform/sdl/sdl_console.h"

#include <cstdio>
#include <exception>

int main()
{
    try {
        domino::SdlConsole console;
        domino::PaletteGenerator palette;
        domino::Program program(console, palette);
        return program.run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "domino: %s\n", failure.what());
        return 1;
    }
}
