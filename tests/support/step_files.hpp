#pragma once

#include <string>
#include <string_view>

/// A STEP file of one part that holds a polyline and no solid, as other programs write sketches. The name is written
/// into the file as it is given, escapes and all.
std::string wireframe_step(std::string_view product_name);
