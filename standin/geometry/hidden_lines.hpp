#pragma once

#include <vector>

#include "standin/geometry/profile.hpp"
#include "standin/geometry/shape.hpp"

namespace standin::geometry {

struct PlacedShape {
    Shape shape;
    Transform placement;
};

/// What can be seen of one shape.
struct VisibleLines {
    std::vector<Line> sharp;   ///< Corners, silhouettes and wires.
    std::vector<Line> smooth;  ///< Edges at which two faces are tangent.
};

/// For each shape, its lines in the xy plane of the eye, which looks down its z axis.
std::vector<VisibleLines> visible_lines(const std::vector<PlacedShape>& shapes, const Transform& eye);

}  // namespace standin::geometry
