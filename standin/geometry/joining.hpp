#pragma once

#include <vector>

#include "standin/geometry/shape.hpp"

namespace standin::geometry {

/// The one solid of pieces that meet with whole planar faces; throws when they do not. Empty pieces are passed over.
/// Where the pieces overlap elsewhere, they are not cut back.
Shape joined(std::vector<Shape> pieces);

}  // namespace standin::geometry
