// The option name, value placeholder, help text and value words of each row
// of the parameter table, in row order; the options of the G-code program.
#include "params/parameter_options.h"

namespace domino {

const std::array<ParameterOption, PARAM_COUNT> parameter_options = { {
    { "upper", "N", "pips of the upper half", true, {} },
    { "lower", "N", "pips of the lower half", true, {} },
    { "width", "MM", "picture width in mm", false, {} },
    { "", "", "", false, {} },
    { "separator", "PERCENT", "separator length in per cent of the width", false, {} },
    { "spacing",
      "X",
      "pitch of the pips in quarters of the width (1 puts the outer pips a quarter of the width in from the edges)",
      false,
      {} },
    { "pip-size", "PERCENT", "pip diameter in per cent of the width", false, {} },
    { "tool", "MM", "milling head diameter in mm", false, {} },
    { "pip-type",
      "round|square",
      "pip shape",
      true,
      { { { "round", static_cast<float>(PipType::round) }, { "square", static_cast<float>(PipType::square) } } } },
    { "separator-passes", "N", "separator thickness in passes of the head", true, {} },
    { "layout",
      "standing|lying",
      "layout of the files",
      true,
      { { { "standing", static_cast<float>(Orientation::standing) },
          { "lying", static_cast<float>(Orientation::lying) } } } },
} };

const std::array<MillingOption, milling::count> milling_options = { {
    { "dialect",
      "grbl|linuxcnc",
      "the controller: GRBL 1.1 (dom1_UL.nc) or LinuxCNC (dom1_UL.ngc)",
      "",
      "",
      "",
      "",
      { "grbl", "linuxcnc" } },
    { "origin", "lower-left|centre", "where X0 Y0 lies on the picture", "", "", "", "", { "lower-left", "centre" } },
    { "depth", "MM", "depth of the pips below the top face", "", "", "", "", {} },
    { "separator-depth", "MM", "depth of the separator below the top face", "", "", "", "", {} },
    { "step-down",
      "MM",
      "the thickest layer",
      "",
      "half the head diameter",
      "",
      "; each element is cut in ceil(depth / step-down) equal layers",
      {} },
    { "feed", "MM/MIN", "feed of the cuts", "", "", "", "", {} },
    { "plunge", "MM/MIN", "feed of every descent into the stock", "", "", "", "", {} },
    { "spindle", "RPM", "spindle speed", "", "", "", "; 0 leaves out M3, M5 and the dwell", {} },
    { "dwell", "S", "seconds between the spindle's start and the first cut", "", "", "", "", {} },
    { "safe-z", "MM", "height above the top face between elements, at the start and at the end", "", "", "", "", {} },
    { "retract",
      "MM",
      "height above the top face between the cuts of one element",
      "the safe Z",
      "",
      ", or the safe Z where that is lower",
      "",
      {} },
} };

} // namespace domino
