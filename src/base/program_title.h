// The program's title, the system's own text: the window's title bar and the
// last line of the status screen both show it, so it lives once, down here
// where the window layer and the screens can both reach it.
#pragma once

#include <string_view>

namespace domino {

// A view of a string literal: data() ends in the literal's terminating zero,
// so it can also be handed to C interfaces.
constexpr std::string_view program_title = "VUVADU-DOV avirezo rirozuv (Zembrovik2017)";

} // namespace domino
