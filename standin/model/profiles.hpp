#pragma once

#include <vector>

#include "standin/model/model.hpp"

namespace standin {

/// The workplane's real geometry.
std::vector<geometry::Curve2d> profile_curves(const Occurrence& workplane);

}  // namespace standin
