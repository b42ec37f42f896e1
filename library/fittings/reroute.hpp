#pragma once

#include <optional>

#include "library/fittings/hose.hpp"

namespace orv_cv {

/// Replaces the hose by one like it that runs between these ends, and answers the new part.
/// After a failure, which is shown, the old hose is there and nothing that was made for the new one.
std::optional<host::Object> move_hose(const Hose& hose, const HoseEnds& ends);

}  // namespace orv_cv
