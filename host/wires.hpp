#pragma once

#include <vector>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// Commands that add an edge to a part without faces. The edge's handle lives until the part changes again.
namespace links_ui {

host::Edge create_straight(host::Object wire_part, host::gpnt3d start, host::gpnt3d end);

struct Tangent {
    host::gpnt3d direction;  ///< In which the spline runs there, also at its end.
    double length = 1;       ///< A factor on the chord: the longer it is, the farther the spline keeps the direction.
};

/// Interpolates two or more points.
struct Bspline {
    std::vector<host::gpnt3d> points;
    Tangent start;
    Tangent end;
};

host::Edge create_bspline(host::Object wire_part, const Bspline& spline);

}  // namespace links_ui
