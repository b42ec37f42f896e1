#pragma once

#include <string_view>

#include "host/handles.hpp"

namespace standin {

/// Saves a part or an assembly at its global position; for the root, all that is in it. The file is a STEP file when
/// its name ends in ".step". Workplanes and coordinate systems are left out.
void save_package(host::Object object, std::string_view path);

}  // namespace standin
