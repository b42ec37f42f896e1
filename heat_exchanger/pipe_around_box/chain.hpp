#pragma once

#include <optional>
#include <vector>

#include "heat_exchanger/pipe_around_box/box.hpp"

namespace orv_cv {

/// A side or a blend, and what places it among the others.
struct Link {
    FaceRecord record;
    std::vector<host::Edge> edges;  ///< Its straight ones, which it shares with its neighbours.
    host::gpnt3d point;             ///< In its interior.
};

/// The faces in winding order from the start face: side, blend, side and so on. It leaves towards the blend that lies
/// on the side to which the drag points. Nothing unless the start face lies between two blends; refuses faces that
/// form no ring.
std::optional<std::vector<Link>> face_chain(const Link& start, const std::vector<Link>& sides,
                                            const std::vector<Link>& blends, host::gpnt3d drag);

}  // namespace orv_cv
