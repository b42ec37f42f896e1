#pragma once

#include <vector>

#include "standin/geometry/shape.hpp"

namespace standin::geometry {

/// The block between two opposite corners. Its four edges along z are rounded when the radius is above zero.
Shape block(gpnt3d corner, gpnt3d opposite, double radius);

/// Straight between two points, and on a spline through more. An inner diameter of zero gives a rod.
Shape tube(const std::vector<gpnt3d>& points, double outer_diameter, double inner_diameter);

}  // namespace standin::geometry
