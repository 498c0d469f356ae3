// Fuzz target for the whole program: a settings file and a sequence of keys
// played through the test console in a fresh directory (see
// program_properties.h for the form of an input). Aborts when a property
// breaks or when one main-loop pass takes longer than a second; the pass of
// "s" writes 28 tiles, each a unit of work of its own with the window kept
// alive between them, and may take a second per tile.
#include "program_properties.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void check_pass_time(std::chrono::steady_clock::duration pass_time, const domino::ScriptStep& step)
{
    const bool set = step.key == "s" || step.key == "S";
    if (pass_time <= std::chrono::seconds(set ? 28 : 1))
        return;
    std::string shown;
    for (const char c : step.key)
        shown += std::to_string(static_cast<unsigned char>(c)) + " ";
    std::fprintf(stderr, "program property broken: a main-loop pass took %lld ms (key bytes %s, shift %d)\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(pass_time).count()),
                 shown.c_str(), step.shift);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string failure = domino::fuzz::check_program_input(
        size == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(data), size), check_pass_time);
    if (!failure.empty()) {
        std::fprintf(stderr, "program property broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
