// The decimal numbers of the written files now live in
// writers/decimal_text.h, beside the writers; this forwarding header keeps
// the writers still in export/ compiling until they include that one.
#pragma once

#include "writers/decimal_text.h"
