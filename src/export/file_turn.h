// Forwarding header: the file moved to writers/file_turn.h.
#pragma once

#include "writers/file_turn.h"
