#pragma once

namespace orv_cv {

/// Registers `orv_pipe_around_box`, which winds a coil round a box with rounded edges.
void define_pipe_around_box();

}  // namespace orv_cv
