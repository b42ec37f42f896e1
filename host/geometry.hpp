#pragma once

#include <algorithm>
#include <cmath>

namespace host {

/// A point or a direction, in global space unless said otherwise.
struct gpnt3d {
    double x = 0, y = 0, z = 0;

    bool operator==(const gpnt3d&) const = default;
    friend constexpr gpnt3d operator+(gpnt3d a, gpnt3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr gpnt3d operator-(gpnt3d a, gpnt3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr gpnt3d operator-(gpnt3d a) { return gpnt3d{} - a; }
    friend constexpr gpnt3d operator*(gpnt3d a, double factor) { return {a.x * factor, a.y * factor, a.z * factor}; }
};

/// A point in a workplane's own coordinates.
struct gpnt2d {
    double x = 0, y = 0;
    bool operator==(const gpnt2d&) const = default;
};

/// A right-handed frame. The directions need not be unit vectors, and `u` need not be square to `w`: `w` holds and
/// `u` picks the half-plane. An operation that is given parallel directions throws.
struct Frame {
    gpnt3d origin;
    gpnt3d w{0, 0, 1};
    gpnt3d u{1, 0, 0};
};

/// A box along the global axes.
struct Box {
    gpnt3d min, max;
};

constexpr Box merged(const Box& a, const Box& b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

/// Lengths that differ by less than this are the same to the host.
inline constexpr double resolution = 1e-6;

}  // namespace host

namespace oli {

constexpr double sd_vec_scalar_product(host::gpnt3d a, host::gpnt3d b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr host::gpnt3d sd_vec_cross_product(host::gpnt3d a, host::gpnt3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double sd_vec_length(host::gpnt3d v) {
    return std::hypot(v.x, v.y, v.z);
}

/// A vector of no length stays as it is.
inline host::gpnt3d sd_vec_normalize(host::gpnt3d v) {
    const double length = sd_vec_length(v);
    return length > 0 ? v * (1 / length) : v;
}

/// In radians, from 0 to pi.
inline double sd_vec_angle_between(host::gpnt3d a, host::gpnt3d b) {
    return std::atan2(sd_vec_length(sd_vec_cross_product(a, b)), sd_vec_scalar_product(a, b));
}

/// Whether two vectors are parallel, in either sense.
inline bool sd_vec_colinear_p(host::gpnt3d a, host::gpnt3d b) {
    return sd_vec_length(sd_vec_cross_product(a, b)) < host::resolution * sd_vec_length(a) * sd_vec_length(b);
}

inline bool sd_num_equal_p(double a, double b, double resolution = host::resolution) {
    return std::abs(a - b) < resolution;
}

}  // namespace oli
