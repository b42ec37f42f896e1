#pragma once

#include <vector>

#include "host/geometry.hpp"
#include "host/handles.hpp"

namespace orv_cv {

/// A side or a blend, with the trace that it leaves across the climb direction.
struct FaceRecord {
    host::Face face;
    host::gpnt3d direction;  ///< Of a side's trace: a unit vector, anticlockwise about the climb.
    double length;
};

/// The faces round which a coil runs: four planar sides and four cylindrical blends along the climb direction.
struct RoundedBox {
    std::vector<FaceRecord> sides;
    std::vector<FaceRecord> blends;
};

/// Refuses a part that has not exactly four of each.
RoundedBox recognise_box(host::Object part, host::gpnt3d climbdir);

/// The side on which a start point lies, its outline included. Refuses any other point.
FaceRecord start_face(const RoundedBox& box, host::gpnt3d startpnt);

/// The unit normal of a side, which points out of the box.
host::gpnt3d side_normal(host::Face side);

inline constexpr const char* start_on_blend =
    "Start cannot be on the blend - it must be on a planar face of the rectangle !";

}  // namespace orv_cv
