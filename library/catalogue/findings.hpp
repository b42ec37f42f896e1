#pragma once

#include <vector>

#include "library/catalogue/reader.hpp"

namespace orv_cv {

/// An environment variable that is not set is no fault by itself, and a cell that does nothing keeps no menu from
/// working.
bool is_fault(const Finding& finding);

/// Writes the findings of lines to the output box, and shows the others as messages.
void show(const std::vector<Finding>& findings);

}  // namespace orv_cv
