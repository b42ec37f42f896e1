#pragma once

namespace orv_cv {

/// Registers `orv-boiler`, which fills a closed profile with tubes.
void define_boiler();

}  // namespace orv_cv
