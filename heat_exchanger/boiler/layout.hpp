#pragma once

#include "heat_exchanger/boiler/grid.hpp"
#include "host/handles.hpp"

namespace orv_cv {

/// Draws the tubes that lie inside the workplane's profile on a new workplane with the same frame, which becomes the
/// current one. When it throws, it leaves nothing behind.
void pipe_layout(host::Workplane profwp, const TubePattern& pattern);

}  // namespace orv_cv
