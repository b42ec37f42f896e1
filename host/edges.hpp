#pragma once

#include <variant>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// Inquiries about edges, in global space.
namespace k2 {

struct Line {};

/// The whole circle on which an edge lies. The normal is a unit vector, to either side.
struct Circle {
    host::gpnt3d center;
    host::gpnt3d normal;
    double radius;
};

struct OtherCurve {};

using Curve = std::variant<Line, Circle, OtherCurve>;

/// The ends of a closed edge are the same point.
struct EdgeGeo {
    host::gpnt3d start_pnt;
    host::gpnt3d end_pnt;
};

}  // namespace k2

namespace oli {

k2::Curve sd_inq_geo_props(host::Edge edge);
k2::EdgeGeo sd_inq_edge_geo(host::Edge edge);

}  // namespace oli
