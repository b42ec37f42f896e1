#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/geometry/profile.hpp"

namespace standin {

/// Lines that are drawn with one pen, in a plane whose y axis points up.
struct Strokes {
    std::vector<geometry::Line> lines;
    std::uint32_t colour;
    double width;  ///< In pixels.
    bool dashed = false;
};

/// The box round all lines; that of a page when there are none.
host::Box extent(const std::vector<Strokes>& drawing);

/// The size in the plane of a pixel of a picture whose lines fill that box.
double pixel_size(const host::Box& extent);

/// A picture on white, scaled and cropped to what it shows. Later strokes cover earlier ones.
std::string svg(const std::vector<Strokes>& drawing);

}  // namespace standin
