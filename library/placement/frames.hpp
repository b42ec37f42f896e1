#pragma once

#include <algorithm>
#include <array>
#include <numbers>

#include "host/geometry.hpp"
#include "host/modelling.hpp"

// The rules of placing by frames. A frame's z direction is its w axis and its x direction its u axis.
namespace orv_cv {

/// Within a tenth of a degree, either way round.
inline bool parallel(host::gpnt3d a, host::gpnt3d b) {
    const double degrees = oli::sd_vec_angle_between(a, b) * 180 / std::numbers::pi;
    return oli::sd_num_equal_p(degrees, 0, 0.1) || oli::sd_num_equal_p(degrees, 180, 0.1);
}

inline host::MatchThreePoints three_point_match(const host::Frame& source, const host::Frame& target) {
    const auto points = [](const host::Frame& frame) {
        return std::array{frame.origin, frame.origin + frame.w, frame.origin + frame.u};
    };
    return {points(source), points(target)};
}

/// About the frame's z direction, through its origin.
inline host::Rotation quarter_turn(const host::Frame& frame) {
    return {frame.origin, frame.w, std::numbers::pi / 2};
}

inline double largest_extent(const host::Box& box) {
    const host::gpnt3d size = box.max - box.min;
    return std::max({size.x, size.y, size.z});
}

}  // namespace orv_cv
