#pragma once

#include <vector>

#include "standin/geometry/shape.hpp"

namespace standin::geometry {

/// The one edge that runs smoothly through the points; straight when they are two.
Shape spline(const std::vector<gpnt3d>& points);

double spine_length(const Shape& spine);

/// A frame at the start of a one-edge spine, with z along it.
Transform spine_start(const Shape& spine);

/// The solid that a planar face, which may have holes, leaves along a one-edge spine. The face lies at the spine's
/// start. Throws when the spine bends tighter than the face reaches out from it.
Shape sweep(const Shape& section, const Shape& spine);

}  // namespace standin::geometry
