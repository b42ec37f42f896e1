/*
 * Adds straight lines and splines to wire parts. Each call builds its edge in global space inside
 * a model command, and add_edge then moves it into the part's space, joins it to the shape and
 * returns a handle to it.
 */
#include "host/wires.hpp"

#include "standin/geometry/sweep.hpp"
#include "standin/model/edits.hpp"
#include "standin/model/elements.hpp"

using namespace standin;

namespace {

/// The edge is in global space.
host::Edge add_edge(Model& model, host::Object wire_part, const geometry::Shape& edge) {
    const Occurrence part = model.at(wire_part);
    const geometry::Shape& wires = part.body<PartBody>().shape;
    if (geometry::face_count(wires) > 0) throw host::Error{part.quoted_path() + " is not a wire part."};
    // A part's shape is stored in its own space, hence the inverse of its placement.
    set_shape(model, wire_part, geometry::together({wires, geometry::moved(edge, part.placement.inverse())}));
    // Here wires must still be the shape from before the change: its edge count is then the index
    // of the new edge, 2 for a part that had two. The part is looked up again because the first
    // occurrence describes the old state.
    return Elements::get().edge(model.at(wire_part), geometry::edge_count(wires));
}

// Only the direction of the vector counts: (0, 0, 5) with length 2 gives (0, 0, 2).
host::gpnt3d velocity(const links_ui::Tangent& tangent) {
    if (geometry::checked(tangent.length) < host::resolution) throw host::Error{"A tangent needs a length above zero."};
    return geometry::unit(tangent.direction) * tangent.length;
}

}  // namespace

namespace links_ui {

host::Edge create_straight(host::Object wire_part, host::gpnt3d start, host::gpnt3d end) {
    return Model::command("create_straight", [&](Model& model) {
        return add_edge(model, wire_part, geometry::spline({start, end}));
    });
}

host::Edge create_bspline(host::Object wire_part, const Bspline& spline) {
    return Model::command("create_bspline", [&](Model& model) {
        const geometry::Shape edge = geometry::spline(spline.points, velocity(spline.start), velocity(spline.end));
        return add_edge(model, wire_part, edge);
    });
}

}  // namespace links_ui
