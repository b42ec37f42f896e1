#include "standin/geometry/transform.hpp"

#include <algorithm>
#include <cmath>

#include "host/error.hpp"

namespace standin::geometry {
namespace {

using oli::sd_vec_cross_product;
using oli::sd_vec_length;

constexpr double rounding_noise = 1e-12;

bool parallel(gpnt3d unit_a, gpnt3d unit_b) {
    return sd_vec_length(sd_vec_cross_product(unit_a, unit_b)) < host::resolution;
}

gpnt3d magnitudes(gpnt3d v) {
    return {std::abs(v.x), std::abs(v.y), std::abs(v.z)};
}

}  // namespace

double checked(double length) {
    if (!(std::abs(length) <= largest_length)) throw host::Error{"Lengths and coordinates must lie within 100 km."};
    return length;
}

gpnt3d checked(gpnt3d point) {
    return {checked(point.x), checked(point.y), checked(point.z)};
}

gpnt3d unit(gpnt3d direction) {
    const double length = sd_vec_length(direction);
    if (!std::isfinite(length) || length < rounding_noise) throw host::Error{"A direction needs a length."};
    return {direction.x / length, direction.y / length, direction.z / length};
}

bool contains(const host::Box& box, gpnt3d point, double tolerance) {
    const auto between = [=](double low, double value, double high) {
        return low - tolerance <= value && value <= high + tolerance;
    };
    return between(box.min.x, point.x, box.max.x) && between(box.min.y, point.y, box.max.y) &&
           between(box.min.z, point.z, box.max.z);
}

std::array<gpnt3d, 8> corners(const host::Box& box) {
    std::array<gpnt3d, 8> points;
    for (unsigned i = 0; i < points.size(); ++i) {
        points[i] = {i & 1U ? box.max.x : box.min.x, i & 2U ? box.max.y : box.min.y, i & 4U ? box.max.z : box.min.z};
    }
    return points;
}

void extend(std::optional<host::Box>& box, const std::optional<host::Box>& other) {
    if (other) box = box ? merged(*box, *other) : *other;
}

Transform Transform::onto(gpnt3d origin, gpnt3d w, std::optional<gpnt3d> u) {
    const gpnt3d z = unit(w);
    const gpnt3d towards_x = unit(u.value_or(parallel(z, {1, 0, 0}) ? gpnt3d{0, 1, 0} : gpnt3d{1, 0, 0}));
    if (parallel(z, towards_x)) throw host::Error{"The two directions are parallel."};
    const gpnt3d y = unit(sd_vec_cross_product(z, towards_x));
    return {checked(origin), sd_vec_cross_product(y, z), y, z};
}

Transform Transform::through(const std::array<gpnt3d, 3>& points) {
    const gpnt3d first_leg = oli::sd_vec_normalize(checked(points[1]) - points[0]);
    const gpnt3d second_leg = oli::sd_vec_normalize(checked(points[2]) - points[0]);
    if (parallel(first_leg, second_leg)) throw host::Error{"The three points lie on one line."};
    return onto(points[0], sd_vec_cross_product(first_leg, second_leg), first_leg);
}

Transform Transform::rotation(gpnt3d point, gpnt3d axis, double angle) {
    if (!std::isfinite(angle)) throw host::Error{"The angle is not a number."};
    const Transform about = onto(point, axis, std::nullopt);
    const double cos = std::cos(angle);
    const double sin = std::sin(angle);
    return about * Transform{.x = {cos, sin, 0}, .y = {-sin, cos, 0}} * about.inverse();
}

host::Box Transform::operator()(const host::Box& box) const {
    const gpnt3d centre = (*this)((box.min + box.max) * 0.5);
    const gpnt3d half = Transform{{}, magnitudes(x), magnitudes(y), magnitudes(z)}.turn((box.max - box.min) * 0.5);
    return {centre - half, centre + half};
}

Transform Transform::inverse() const {
    return {to_local({}), {x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
}

bool Transform::keeps_axes() const {
    return std::ranges::all_of(std::array{magnitudes(x), magnitudes(y), magnitudes(z)},
                               [](gpnt3d axis) { return axis.x + axis.y + axis.z < 1 + rounding_noise; });
}

}  // namespace standin::geometry
