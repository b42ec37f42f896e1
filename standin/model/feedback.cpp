/*
 * Shows and removes direction arrows by passing each call on to the `Arrows` service.
 */
#include "standin/model/feedback.hpp"

namespace oli {

host::Feedback sd_start_direction_feedback(const DirectionFeedback& arrow) {
    return standin::Arrows::get().show(arrow);
}

void sd_end_feedback(host::Feedback feedback) {
    standin::Arrows::get().remove(feedback);
}

}  // namespace oli
