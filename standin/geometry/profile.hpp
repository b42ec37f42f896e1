#pragma once

#include <cmath>
#include <numbers>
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

/// Anticlockwise; the angles are radians from the x axis.
struct Arc {
    Circle circle;
    double start = 0;
    double span = 2 * std::numbers::pi;

    host::gpnt2d at(double share) const {
        const double angle = start + share * span;
        return {circle.centre.x + circle.radius * std::cos(angle), circle.centre.y + circle.radius * std::sin(angle)};
    }
};

struct Curve2d {
    std::variant<Line, Circle, Arc> form;
    bool construction = false;  ///< A drawing aid, which is no part of the profile.
};

}  // namespace standin::geometry
