// The file names of an export, built from the pip counts.
#pragma once

#include "params/parameter_table.h"

#include <string>

namespace domino {

struct ExportNames {
    std::string one_bit_name; // "dom1_" + digits + ".bmp"
    std::string element_name; // "dom4_" + digits + ".bmp"
    std::string legend_name;  // "domX_" + digits + ".bmp", only shown
};

// The last character of a pip count written as a decimal number in the plain
// number format ('5' for 2.5, '3' for 3, '0' for 10 and for 1E+30). A count
// that only an edited settings file can hold still gives a safe file name: a
// negative count gives its last digit ('3' for -3), infinity 'F' (of "INF"),
// NaN 'N'; anything that is not an ASCII letter or digit becomes '_'.
char pip_digit(float pip_count);

// The three names from the pip counts.
ExportNames build_export_names(const WorkingValues& working);

} // namespace domino
