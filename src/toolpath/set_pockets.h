// The pockets of the set on one board: each tile's design milled by the
// pockets producer (toolpath/pockets) at the tile's place, tile after tile in
// the set's order, joined into one program (toolpath/joined_programs): the
// spindle started once, X0 Y0 the board's lower-left corner, Z0 its top face.
#pragma once

#include "geometry/tile_design.h"
#include "toolpath/pockets.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace domino {

// The moves of the whole program; tile k's design (laid out, in its own
// frame) at corners[k]. Nothing (and no move) when a design is refused by
// pocket_refusal or a coordinate could not be written.
std::optional<std::uint64_t> mill_set_pockets(const std::vector<TileDesign>& designs,
                                              const std::vector<DesignPoint>& corners, const PocketSettings& settings,
                                              MoveSink& sink);

} // namespace domino
