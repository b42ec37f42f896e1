/*
 * Reads a hose out of a model part: its diameters and colour, and the place and direction of its
 * two ends. recognise_hose gives a Hose only when end_edges finds two outer circles, and
 * get_close_endpnt repeats that search to tell the end at the fitting from the end that stays. The
 * two directions follow one path from port to kept end, so the first points into the hose and the
 * second out of it.
 */
#include "library/fittings/hose.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/attributes.hpp"
#include "host/colors.hpp"
#include "host/edges.hpp"
#include "host/faces.hpp"
#include "host/guarded_call.hpp"
#include "host/objects.hpp"
#include "host/selection.hpp"

namespace orv_cv {
namespace {

using host::Edge;
using host::Face;
using host::gpnt3d;

constexpr const char* not_two_ends = "Selected part does not have 2 circular edges at the ends!";

// The circles at the ends of a swept hose are only fitted to its edges.
constexpr double concentric_within = 1e-2;

// A value that is there but is not a double counts as missing.
std::optional<double> number_in(const std::optional<host::AttributeValue>& value) {
    const double* number = value ? std::get_if<double>(&*value) : nullptr;
    return number ? std::optional{*number} : std::nullopt;
}

std::optional<host::AttributeValue> diameter(host::Object part, const char* key) {
    return oli::sd_inq_item_attribute(part, pipe_attribute, key, host::Attachment::contents);
}

k2::Circle circle_of(Edge edge) {
    return std::get<k2::Circle>(oli::sd_inq_geo_props(edge));
}

/// The outer one of each concentric pair; none unless the edges make such pairs.
std::vector<Edge> outer_of_pairs(const std::vector<Edge>& edges) {
    std::vector<Edge> outer;
    for (const Edge edge : edges) {
        const k2::Circle own = circle_of(edge);
        const auto inside = [&](Edge other) {
            const k2::Circle circle = circle_of(other);
            return circle.radius < own.radius && oli::sd_vec_length(circle.center - own.center) < concentric_within;
        };
        // A hollow hose of radii 10 and 8 has four circles. Each 10 has one smaller circle about
        // its centre and is kept; each 8 has none and drops out.
        if (std::ranges::count_if(edges, inside) == 1) outer.push_back(edge);
    }
    return outer;
}

/// The outer circles at its ends, if there are two.
std::vector<Edge> end_edges(const Hose& hose) {
    std::vector<Edge> edges = oli::get_selection(oli::EdgesInPart{hose.part, oli::EdgeType::circle});
    // Two circles are taken as they are. Four are reduced only if the diameters allow a bore, and
    // a count other than two at the end gives an empty list, which the callers treat as a failure.
    if (edges.size() == 4 && hose.may_be_hollow()) edges = outer_of_pairs(edges);
    return edges.size() == 2 ? edges : std::vector<Edge>{};
}

// Measures to the nearer of the edge's start and end points, so to the rim and not to the centre
// of the circle.
double distance_between(gpnt3d point, Edge edge) {
    const k2::EdgeGeo ends = oli::sd_inq_edge_geo(edge);
    return std::min(oli::sd_vec_length(ends.start_pnt - point), oli::sd_vec_length(ends.end_pnt - point));
}

// The normal is asked for at a point on the surface, hence the projection first. If that fails,
// the z axis stands in after a message, and the caller goes on.
gpnt3d normal_by_projection(Face face) {
    const auto place = oli::sd_proj_pnt_on_face(face, oli::sd_get_pnt_on_face(face), oli::Onto::surface);
    if (place) return oli::sd_inq_face_pnt(face, *place).normal;
    oli::sd_display_message("Cannot project point on end face to find tangent direction !");
    return {0, 0, 1};
}

/// Out of the hose, through the end face at that edge.
links_ui::Tangent get_tang_dir(Edge edge) {
    const std::vector<Face> faces = oli::get_selection(oli::FacesByEdge{edge, oli::FaceType::plane});
    if (faces.empty()) throw host::Error{"The hose has no planar face at the end that stays."};
    // Of two planar faces that share the edge, the smaller is taken as the end of the hose. Areas
    // are compared as whole numbers, so 78.6 and 78.9 tie at 79, and a tie goes to the second
    // face.
    const auto area = [](Face face) { return std::nearbyint(elan::get_vol_prop(face).area); };
    const Face face = faces.size() == 1 || area(faces[0]) < area(faces[1]) ? faces[0] : faces[1];

    // attach_tangent_lengths writes TLEN1 on one end face and TLEN2 on the other, and either may
    // be the end that stays now, so both are tried. A face with neither gets the length 1.
    const auto length = [&](const char* key) {
        return number_in(oli::sd_inq_item_attribute(face, tangent_attribute, key));
    };
    return {faces.size() == 1 ? std::get<k2::Plane>(oli::sd_inq_geo_props(face)).normal : normal_by_projection(face),
            length("TLEN1").value_or(length("TLEN2").value_or(1))};
}

}  // namespace

// Accepts a "DO" of whatever type, while recognise_hose needs a number there, so a part can pass
// here and still not be recognised.
bool is_hose(host::Object part) {
    return diameter(part, "DO").has_value();
}

std::optional<Hose> recognise_hose(host::Object part) {
    const std::optional<double> outer = number_in(diameter(part, "DO"));
    if (!outer) {
        oli::sd_display_message("Selected part is not recognized as a Conduva hose");
        return std::nullopt;
    }
    const Hose hose{part, *outer, number_in(diameter(part, "DI")), oli::sd_inq_part_color(part)};
    // The guarded call answers nothing when the search throws; comparing with true sends that case
    // and an empty list to the same message.
    if (host::guarded([&] { return !end_edges(hose).empty(); }) == true) return hose;
    oli::sd_display_message(not_two_ends);
    return std::nullopt;
}

HoseEnds get_close_endpnt(host::Object fitting, const Hose& hose) {
    const std::optional<host::Box> box = oli::sd_inq_exact_box(fitting);
    if (!box) throw host::Error{"The fitting is empty, so the hose's end at it cannot be found."};
    const gpnt3d centre = (box->min + box->max) * 0.5;

    std::vector<Edge> ends = end_edges(hose);
    if (ends.empty()) throw host::Error{not_two_ends};
    if (distance_between(centre, ends[1]) < distance_between(centre, ends[0])) std::swap(ends[0], ends[1]);

    const k2::Circle port = circle_of(ends[0]);
    // With the fitting's centre at (0,0,0) and a port at (0,0,5) whose normal is (0,0,-1), the
    // product is 5: the normal points at the fitting and is turned to (0,0,1), into the hose.
    const bool points_at_fitting = oli::sd_vec_scalar_product(centre - port.center, port.normal) > 0;
    return {.port = {port.center, {points_at_fitting ? -port.normal : port.normal}},
            .kept = {circle_of(ends[1]).center, get_tang_dir(ends[1])}};
}

}  // namespace orv_cv
