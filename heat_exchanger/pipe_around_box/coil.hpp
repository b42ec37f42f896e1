#pragma once

#include "heat_exchanger/pipe_around_box/box.hpp"
#include "heat_exchanger/pipe_around_box/path.hpp"

namespace orv_cv {

struct CoilStart {
    FaceRecord startface;
    host::gpnt3d startpnt;
    host::gpnt3d drag;  ///< Along the start face it points the way that the coil leaves.
};

/// Builds a coil as a new assembly under the root: a wire part with the path of one turn, and the pipe as one solid.
/// When it throws, it leaves nothing behind.
void go_around_rectangle(const RoundedBox& box, const CoilStart& start, const Winding& winding);

}  // namespace orv_cv
