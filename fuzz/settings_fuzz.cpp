// Fuzz target for the settings reader: any bytes as the content of the
// settings file. Aborts when an accepted file breaks a property of
// fuzz_properties.h.
#include "fuzz_properties.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string failure = domino::fuzz::check_settings_input(domino::fuzz::as_text(data, size));
    if (!failure.empty()) {
        std::fprintf(stderr, "settings property broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
