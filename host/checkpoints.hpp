#pragma once

#include "host/handles.hpp"

// Both are commands. A checkpoint is cheap, outlives its dialog and leaves the viewports alone.
namespace oli {

host::Checkpoint sd_set_model_checkpoint();

/// Any checkpoint can be returned to, in any order and more than once.
void sd_return_to_model_checkpoint(host::Checkpoint checkpoint);

}  // namespace oli
