// Forwarding header: the record of the drawing moved to geometry/plot_runs.h.
#pragma once

#include "geometry/plot_runs.h"
