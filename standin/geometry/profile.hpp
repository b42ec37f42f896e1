#pragma once

#include <variant>

#include "host/geometry.hpp"

// What is drawn on a workplane, in the workplane's own coordinates.
namespace standin::geometry {

struct Line {
    host::gpnt2d from;
    host::gpnt2d to;
};

struct Circle {
    host::gpnt2d centre;
    double radius;
};

struct Curve2d {
    std::variant<Line, Circle> form;
    bool construction = false;  ///< A drawing aid, which is no part of the profile.
};

}  // namespace standin::geometry
