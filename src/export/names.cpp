// The file names built from the pip counts. Calls the plain number format of
// params/.
#include "export/names.h"

#include "params/number_format.h"

namespace domino {

namespace {

bool is_ascii_letter_or_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

char pip_digit(float pip_count)
{
    const std::string text = format_plain_number(pip_count);
    const std::size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos)
        return '_';
    const char digit = text[last];
    // The name must stay a plain file name in the current directory.
    return is_ascii_letter_or_digit(digit) ? digit : '_';
}

ExportNames build_export_names(const WorkingValues& working)
{
    const std::string digits{ pip_digit(working.upper_pips), pip_digit(working.lower_pips) };
    return ExportNames{ "dom1_" + digits + ".bmp", "dom4_" + digits + ".bmp", "domX_" + digits + ".bmp" };
}

} // namespace domino
