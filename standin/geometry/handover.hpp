#pragma once

// The shapes of a handover, for the source files of this folder alone.

#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "standin/geometry/records.hpp"

namespace standin::geometry {

/// The shapes, with all the geometry that they share, as tables that the host builds them from again.
std::string write_shapes(const std::vector<TopoDS_Shape>& shapes);
/// Builds them only from what it has checked as the kernel's constructors require, and refuses anything else.
std::vector<TopoDS_Shape> read_shapes(Reading& from);

}  // namespace standin::geometry
