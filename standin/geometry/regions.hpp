#pragma once

#include <vector>

#include "standin/geometry/profile.hpp"
#include "standin/geometry/shape.hpp"

namespace standin::geometry {

/// The faces that the curves enclose in the xy plane; a loop inside another is a hole. The empty shape unless the
/// curves make closed loops that neither cross nor touch.
Shape regions(const std::vector<Curve2d>& curves);

/// The curves as edges in the xy plane, in one compound, which is empty without curves.
Shape wireframe(const std::vector<Curve2d>& curves);

}  // namespace standin::geometry
