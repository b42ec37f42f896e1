#pragma once

#include <cstdint>

#include "host/geometry.hpp"
#include "host/handles.hpp"

namespace oli {

struct DirectionFeedback {
    host::gpnt3d point;
    host::gpnt3d direction;
    bool disc = false;
    std::uint32_t color = 0;  ///< 0xRRGGBB
};

/// Draws an arrow in every viewport until it is ended.
host::Feedback sd_start_direction_feedback(const DirectionFeedback& arrow);

/// Ending one twice has no effect.
void sd_end_feedback(host::Feedback feedback);

}  // namespace oli
