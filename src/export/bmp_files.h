// Forwarding header: the file moved to writers/bmp_files.h.
#pragma once

#include "writers/bmp_files.h"
