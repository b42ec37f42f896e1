#pragma once

#include <array>
#include <optional>

#include "host/geometry.hpp"

namespace standin::geometry {

/// How far from the origin a length or a coordinate may reach: 100 km.
inline constexpr double largest_length = 1e8;

using host::gpnt3d;

/// Both throw for a value that is no number, or so large that the model's resolution would be lost in it.
double checked(double length);
gpnt3d checked(gpnt3d point);

/// Throws for a direction of no length.
gpnt3d unit(gpnt3d direction);

bool contains(const host::Box& box, gpnt3d point, double tolerance);
std::array<gpnt3d, 8> corners(const host::Box& box);

/// Widens a box, which may be none yet, to hold another, which may be none too.
void extend(std::optional<host::Box>& box, const std::optional<host::Box>& other);

/// A rigid motion, given by where it takes the origin and the axes.
struct Transform {
    gpnt3d origin;
    gpnt3d x{1, 0, 0};
    gpnt3d y{0, 1, 0};
    gpnt3d z{0, 0, 1};

    /// Takes the global frame onto this one. Without `u`, the global x axis stands in for it, or else the y axis.
    static Transform onto(gpnt3d origin, gpnt3d w, std::optional<gpnt3d> u);

    /// The origin on the first point, x towards the second, and y on the side of the third.
    static Transform through(const std::array<gpnt3d, 3>& points);

    static Transform rotation(gpnt3d point, gpnt3d axis, double angle);

    gpnt3d turn(gpnt3d direction) const { return x * direction.x + y * direction.y + z * direction.z; }
    gpnt3d operator()(gpnt3d point) const { return origin + turn(point); }
    gpnt3d operator()(host::gpnt2d point) const { return (*this)(gpnt3d{point.x, point.y, 0}); }

    /// The smallest box round the moved box.
    host::Box operator()(const host::Box& box) const;

    /// The point that is taken onto the given one.
    gpnt3d to_local(gpnt3d point) const {
        using oli::sd_vec_scalar_product;
        const gpnt3d offset = point - origin;
        return {sd_vec_scalar_product(offset, x), sd_vec_scalar_product(offset, y), sd_vec_scalar_product(offset, z)};
    }

    Transform inverse() const;
    host::Frame frame() const { return {.origin = origin, .w = z, .u = x}; }

    /// Whether each axis is taken onto an axis, so that a tight box stays tight.
    bool keeps_axes() const;

    /// The right one is applied first.
    friend Transform operator*(const Transform& a, const Transform& b) {
        return {a(b.origin), a.turn(b.x), a.turn(b.y), a.turn(b.z)};
    }
    bool operator==(const Transform&) const = default;
};

}  // namespace standin::geometry
