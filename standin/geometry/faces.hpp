#pragma once

#include <optional>
#include <vector>

#include "host/faces.hpp"
#include "standin/geometry/shape.hpp"

// The faces of a shape, by their numbers and in the shape's own space. Normals point out of the solid.
namespace standin::geometry {

/// How far from a face a point may be and still lie on it: enough for a point that is typed with four decimals.
inline constexpr double pick_tolerance = 1e-4;

k2::Surface surface(const Shape& shape, int face);
std::optional<k2::FaceRelaxPoint> project(const Shape& shape, int face, gpnt3d point, oli::Onto onto);
oli::FacePoint face_point(const Shape& shape, int face, k2::FaceRelaxPoint place);
elan::FaceProperties face_properties(const Shape& shape, int face);
k2::FaceGeo parameter_range(const Shape& shape, int face);
gpnt3d interior_point(const Shape& shape, int face);
double distance(const Shape& shape, int face, gpnt3d point);
std::vector<int> faces_at(const Shape& shape, gpnt3d point);

}  // namespace standin::geometry
