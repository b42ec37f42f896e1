/*
 * Answers an edge's curve and end points; circles and end points are moved from the part's space
 * into global space by the part's placement.
 */
#include "host/edges.hpp"

#include "standin/geometry/edges.hpp"
#include "standin/model/elements.hpp"

using namespace standin;

namespace oli {

k2::Curve sd_inq_geo_props(host::Edge edge) {
    const auto [part, shape, index] = Elements::get().at(edge);
    k2::Curve curve = geometry::curve(shape, index);
    if (const auto* circle = std::get_if<k2::Circle>(&curve)) {
        // The centre takes the whole placement, the normal only its turn, and the radius stays.
        return k2::Circle{part.placement(circle->center), part.placement.turn(circle->normal), circle->radius};
    }
    return curve;
}

k2::EdgeGeo sd_inq_edge_geo(host::Edge edge) {
    const auto [part, shape, index] = Elements::get().at(edge);
    const k2::EdgeGeo local = geometry::ends(shape, index);
    return {part.placement(local.start_pnt), part.placement(local.end_pnt)};
}

}  // namespace oli
