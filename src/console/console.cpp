// The parts of the console seam that every backend shares: the current
// directory as the system reports it, and the layout of the fatal error
// report, printed through the screen before the backend waits for a key.
#include "console/console.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include <unistd.h>

namespace domino {

namespace {

// A path longer than this is not believed; the answer is then "".
constexpr std::size_t max_directory_bytes = std::size_t{ 1 } << 20;

} // namespace

std::string Console::current_directory()
{
    // getcwd needs a buffer of the right size, which only a try tells.
    std::vector<char> buffer(256);
    while (buffer.size() <= max_directory_bytes) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string();
}

void Console::report_fatal_error(std::string_view text)
{
    screen.print_text("", true);
    screen.print_text(text, true);
    screen.print_text("", true);
    screen.print_text("Hit any key to return to system", false);
    wait_for_acknowledgement();
}

} // namespace domino
