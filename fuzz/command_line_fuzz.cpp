// Fuzz target for the command-line parser: the input's bytes, split at each
// NUL, as the arguments after the program's name (see
// command_line_properties.h). Aborts when a refusal is not reported on one
// line with status 2, or an accepted value lies outside its row's limits.
#include "command_line_properties.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string failure = domino::fuzz::check_command_line_input(
        size == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "command line property broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
