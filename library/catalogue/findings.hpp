#pragma once

#include <vector>

#include "library/catalogue/reader.hpp"

namespace orv_cv {

/// An environment variable that is not set is no fault by itself.
bool is_fault(const Finding& finding);

/// Writes the faults to the output box, and shows the other findings as messages.
void show(const std::vector<Finding>& findings);

}  // namespace orv_cv
