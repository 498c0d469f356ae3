// The head's real pitch: the head diameter as the user gave it, and the
// resolution that makes image programs import the bitmap files at true size.
#pragma once

#include <cstdint>

namespace domino {

// The resolution fields of the headers without true_resolution, whatever the head.
constexpr std::uint32_t default_resolution_px_per_m = 2834;

// The head diameter in mm as the user gave it: the shortest decimal that
// reads back as the stored single (0.15 for the single nearest 0.15, which
// is 0.15000000596...), so that 198 pixels make 29.7 mm and not 29.700001.
double head_diameter_mm(float tool_diameter_mm);

// round(1000 / d) pixels per metre (ties to even), d the head diameter in mm:
// 6667 for 0.15 mm, 10000 for 0.1 mm. A diameter so small that the count
// does not fit the 32-bit field gives its largest value; one of 0 or less,
// or not finite (no picture is written for it), the default.
std::uint32_t true_resolution_px_per_m(float tool_diameter_mm);

} // namespace domino
