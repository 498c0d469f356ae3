// The pockets of the set on one board (toolpath/set_pockets.h).
#include "toolpath/set_pockets.h"

#include "toolpath/joined_programs.h"

#include <algorithm>

namespace domino {

std::optional<std::uint64_t> mill_set_pockets(const std::vector<TileDesign>& designs,
                                              const std::vector<DesignPoint>& corners, const PocketSettings& settings,
                                              MoveSink& sink)
{
    const std::size_t count = std::min(designs.size(), corners.size());
    for (std::size_t k = 0; k < count; ++k) {
        const DesignPoint origin{ -corners[k].x_mm, -corners[k].y_mm };
        if (pocket_refusal(designs[k], settings.cutter_mm) || !plan_pockets(designs[k], origin, settings).writable)
            return std::nullopt;
    }
    JoinedPrograms joined(sink);
    for (std::size_t k = 0; k < count; ++k) {
        joined.begin_program();
        mill_pockets(designs[k], DesignPoint{ -corners[k].x_mm, -corners[k].y_mm }, settings, joined);
    }
    joined.finish();
    return joined.move_count();
}

} // namespace domino
