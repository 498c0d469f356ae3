// Forwarding header: the file moved to writers/decimal_text.h.
#pragma once

#include "writers/decimal_text.h"
