#pragma once

#include <vector>

#include "standin/geometry/shape.hpp"

namespace standin::geometry {

/// The one edge that runs smoothly through the points; straight when they are two.
Shape spline(const std::vector<gpnt3d>& points);

/// The same with the spline's velocity at either end, where a unit vector keeps pace with the chord.
Shape spline(const std::vector<gpnt3d>& points, gpnt3d start_velocity, gpnt3d end_velocity);

/// Of a one-edge spine.
double spine_length(const Shape& spine);

/// A frame at the start of a one-edge spine, with z along it.
Transform spine_start(const Shape& spine);

/// The solid that a planar face, which may have holes, leaves along a spine. The face lies at the spine's start, and
/// each edge starts where another ends. Throws when the spine bends tighter than the face reaches out from it.
Shape sweep(const Shape& section, const Shape& spine);

/// It shares nothing with the section, so it can be joined to the solid that the section is a face of.
Shape prism(const Shape& section, gpnt3d along);

}  // namespace standin::geometry
