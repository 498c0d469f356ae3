// Fuzz target for the number formats: the first four bytes as a single's bit
// pattern (written in both formats and read back), all bytes as a text to
// read numbers from. Aborts when a property of
// fuzz_properties.h is broken.
#include "fuzz_properties.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string failure = domino::fuzz::check_number_format_input(domino::fuzz::as_text(data, size));
    if (!failure.empty()) {
        std::fprintf(stderr, "number format property broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
