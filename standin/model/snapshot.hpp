#pragma once

#include <string>

#include "standin/model/viewports.hpp"

namespace standin {

/// An SVG picture of all that the viewport draws, seen from its direction, with hidden lines removed.
std::string snapshot(const Viewport& viewport);

}  // namespace standin
