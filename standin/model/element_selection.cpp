/*
 * Answers which flat or cylindrical faces, or which straight or circular edges, a whole part has
 * or a given edge or face touches. Each query first makes a list of indices into the part's shape;
 * `of_type` then keeps those of the wanted geometry, in the same order, and turns them into
 * handles through `Elements`. Such a handle is tied to the id of the shape, so it is dead once the
 * part has another shape.
 */
#include <numeric>

#include "host/selection.hpp"
#include "standin/geometry/edges.hpp"
#include "standin/geometry/faces.hpp"
#include "standin/model/elements.hpp"

using namespace standin;

namespace {

// Counts from 0, as the shape's indices do: 3 gives 0, 1, 2, and 0 gives an empty list.
std::vector<int> all_of(int count) {
    std::vector<int> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

std::vector<host::Face> of_type(oli::FaceType type, const Occurrence& part, const std::vector<int>& faces) {
    std::vector<host::Face> found;
    for (const int face : faces) {
        const k2::Surface surface = geometry::surface(part.body<PartBody>().shape, face);
        // Every type but `plane` is tested as a cylinder, so a further face type needs a case of
        // its own here.
        const bool fits = type == oli::FaceType::plane ? std::holds_alternative<k2::Plane>(surface)
                                                       : std::holds_alternative<k2::Cylinder>(surface);
        if (fits) found.push_back(Elements::get().face(part, face));
    }
    return found;
}

std::vector<host::Edge> of_type(oli::EdgeType type, const Occurrence& part, const std::vector<int>& edges) {
    std::vector<host::Edge> found;
    for (const int edge : edges) {
        const k2::Curve curve = geometry::curve(part.body<PartBody>().shape, edge);
        const bool fits = type == oli::EdgeType::line ? std::holds_alternative<k2::Line>(curve)
                                                      : std::holds_alternative<k2::Circle>(curve);
        if (fits) found.push_back(Elements::get().edge(part, edge));
    }
    return found;
}

}  // namespace

namespace oli {

std::vector<host::Face> get_selection(const FacesInPart& query) {
    const Command command{"get_selection"};
    const Occurrence part = Model::get().at(query.part);
    // A handle that is not a part's throws in `body`, before anything is selected.
    return of_type(query.type, part, all_of(geometry::face_count(part.body<PartBody>().shape)));
}

std::vector<host::Face> get_selection(const FacesByEdge& query) {
    const Command command{"get_selection"};
    // The edge's handle names one instance, and the faces found get handles in that same instance.
    const auto [part, shape, edge] = Elements::get().at(query.edge);
    return of_type(query.type, part, geometry::faces_of_edge(shape, edge));
}

std::vector<host::Edge> get_selection(const EdgesInPart& query) {
    const Command command{"get_selection"};
    const Occurrence part = Model::get().at(query.part);
    return of_type(query.type, part, all_of(geometry::edge_count(part.body<PartBody>().shape)));
}

std::vector<host::Edge> get_selection(const EdgesByFace& query) {
    const Command command{"get_selection"};
    const auto [part, shape, face] = Elements::get().at(query.face);
    return of_type(query.type, part, geometry::edges_of_face(shape, face));
}

}  // namespace oli
