// The option name, value placeholder, help text and value words of each row
// of the parameter table, in row order.
#include "params/parameter_options.h"

namespace domino {

const std::array<ParameterOption, PARAM_COUNT> parameter_options = { {
    { "upper", "N", "pip counts, whole numbers", true, true, {} },
    { "lower", "N", "", true, false, {} },
    { "width", "MM", "picture width (the height is always twice the width)", false, false, {} },
    { "", "", "", false, false, {} },
    { "separator", "PERCENT", "separator length as a percentage of the width", false, false, {} },
    { "spacing", "X", "pip spacing", false, false, {} },
    { "pip-size", "PERCENT", "pip size", false, false, {} },
    { "tool", "MM", "milling head diameter", false, false, {} },
    { "pip-type",
      "round|square",
      "or 1|2",
      true,
      false,
      { { { "round", static_cast<float>(PipType::round) }, { "square", static_cast<float>(PipType::square) } } } },
    { "separator-passes", "N", "whole number", true, false, {} },
    { "layout",
      "standing|lying",
      "or 0|1",
      true,
      false,
      { { { "standing", static_cast<float>(Orientation::standing) },
          { "lying", static_cast<float>(Orientation::lying) } } } },
} };

} // namespace domino
