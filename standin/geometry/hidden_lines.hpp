#pragma once

#include <cstdint>
#include <memory>
#include <set>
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

/// How far a facet of a picture may lie from its surface, for pixels of that size: the coarsest that keeps its lines
/// within a pixel of the surface's own. It takes only a few values, so that pictures of one scene at nearly the same
/// scale share their facets.
double facet_deflection(double pixel);

/// A picture is drawn apart from the host, since a shape that a file from elsewhere gave can crash or hang the drawing.
/// The scene goes to the drawing as bytes, each distinct shape once in the kernel's binary form, or only by its
/// identity where the drawing holds it from the last scene; its lines come back so. These are no file format: only
/// this build reads what it wrote.
std::string write_scene(const std::vector<PlacedShape>& shapes, const Transform& eye, double deflection,
                        const std::set<std::uint64_t>& held);

/// Draws scenes in turn, and keeps the shapes of the last one and their facets, which cost most of a picture, for the
/// next. What a scene did not name is let go.
class LineDrawing {
public:
    LineDrawing();
    LineDrawing(const LineDrawing&) = delete;
    LineDrawing& operator=(const LineDrawing&) = delete;
    ~LineDrawing();

    /// The lines of a scene, for each of its placed shapes, in bytes. Throws when the scene cannot be read, or names a
    /// shape that is not held.
    std::string draw(std::string_view scene);

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

/// The lines of those shapes seen by that eye, which a drawing child answered; since a file may have taken that child
/// over, it throws unless the bytes hold each shape's lines, and only lines within its box as the eye sees it.
std::vector<VisibleLines> read_lines(std::string_view bytes, const std::vector<PlacedShape>& shapes,
                                     const Transform& eye);

}  // namespace standin::geometry
