// The quarter turn of the lying layout now lives in geometry/file_turn.h,
// where the machine's moves can read it; this forwarding header keeps the
// writers that include it compiling until they include that one.
#pragma once

#include "geometry/file_turn.h"
