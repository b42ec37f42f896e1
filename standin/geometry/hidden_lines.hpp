#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/geometry/profile.hpp"
#include "standin/geometry/shape.hpp"

namespace standin::geometry {

struct PlacedShape {
    Shape shape;
    Transform placement;
};

/// What can be seen of one shape.
struct VisibleLines {
    std::vector<Line> sharp;   ///< Corners, silhouettes and wires.
    std::vector<Line> smooth;  ///< Edges at which two faces are tangent.
};

/// For each shape, its lines in the xy plane of the eye, which looks down its z axis.
std::vector<VisibleLines> visible_lines(const std::vector<PlacedShape>& shapes, const Transform& eye);

/// A picture is drawn apart from the host, since a shape that a file from elsewhere gave can crash or hang the drawing.
/// The scene goes to the drawing as bytes, each distinct shape once in the kernel's binary form, and its lines come
/// back so. These are no file format: only this build reads what it wrote.
std::string write_scene(const std::vector<PlacedShape>& shapes, const Transform& eye);
/// The lines of a scene, as `visible_lines` finds them, in bytes. Throws when the scene cannot be read.
std::string draw_scene(std::string_view scene);
/// The lines of those shapes seen by that eye, which a drawing child answered; since a file may have taken that child
/// over, it throws unless the bytes hold each shape's lines, and only lines within its box as the eye sees it.
std::vector<VisibleLines> read_lines(std::string_view bytes, const std::vector<PlacedShape>& shapes,
                                     const Transform& eye);

}  // namespace standin::geometry
