// The recorded plots of an export now live in geometry/recorded_plots.h,
// where the machine's moves can read them; this forwarding header keeps the
// writers that include it compiling until they include that one.
#pragma once

#include "geometry/recorded_plots.h"
