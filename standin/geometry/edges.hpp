#pragma once

#include <vector>

#include "host/edges.hpp"
#include "standin/geometry/shape.hpp"

// The edges of a shape, by their numbers and in the shape's own space.
namespace standin::geometry {

k2::Curve curve(const Shape& shape, int edge);
k2::EdgeGeo ends(const Shape& shape, int edge);

/// Each once, a seam too.
std::vector<int> edges_of_face(const Shape& shape, int face);
std::vector<int> faces_of_edge(const Shape& shape, int edge);

}  // namespace standin::geometry
