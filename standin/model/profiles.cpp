/*
 * Adds circles and the traces of faces to a workplane as 2D curves, clears them, and answers
 * queries about them. Curves are stored in the workplane's own coordinates: seen_on brings global
 * points into them, and edge_2d takes them back out for callers. The functions that change the
 * model do so inside Model::command, while the queries read the current model. Construction curves
 * are stored beside the real ones, and profile_curves sifts them out for the two profile checks.
 */
#include "host/profiles.hpp"

#include <cmath>

#include "host/faces.hpp"
#include "standin/geometry/regions.hpp"
#include "standin/model/edits.hpp"
#include "standin/model/profiles.hpp"
#include "standin/model/settings.hpp"

using namespace standin;

namespace {

using geometry::Arc;
using geometry::Circle;
using geometry::Line;
using Form = decltype(geometry::Curve2d::form);

/// The sine of the angle by which a face may lean and still be seen edge-on.
constexpr double greatest_lean = 1e-3;

// The construction mode is read once, here, and stored with the curve, so switching the mode later
// leaves curves already drawn as they are.
void draw(Model& model, host::Workplane workplane, const Form& form) {
    add_curve(model, workplane, {form, ModelSettings::get().geometry_mode == ppg_ui::GeometryMode::construction});
}

host::gpnt2d seen_on(const Transform& plane, host::gpnt3d point) {
    const host::gpnt3d local = plane.to_local(point);
    return {local.x, local.y};
}

// The line runs along the cross product of the two normals, the direction that lies in both
// planes, and the face's box in a frame turned that way gives its ends.
Line trace(const Transform& plane, host::Face face, const k2::Plane& surface) {
    const Transform along = Transform::onto(plane.origin, plane.z, oli::sd_vec_cross_product(plane.z, surface.normal));
    const host::Box box = oli::sd_inq_exact_box(face, along.frame());
    // A leaning face has some width when seen from above, and the line takes its middle: a width
    // from 0 to 0.01 puts it at 0.005.
    const double across = (box.min.y + box.max.y) / 2;
    return {seen_on(plane, along(host::gpnt2d{box.min.x, across})),
            seen_on(plane, along(host::gpnt2d{box.max.x, across}))};
}

Arc trace(const Transform& plane, host::Face face, const k2::Cylinder& surface) {
    const k2::FaceGeo range = oli::sd_inq_face_geo(face);
    const double span = range.u_end - range.u_start;
    const host::gpnt2d centre = seen_on(plane, surface.center);
    // The cylinder's axis may point against the plane's, and then its angles run backwards as seen
    // here. The middle is the same either way, so the start is counted back from it: a quarter
    // seen from 0 to -90 degrees has its middle at -45, and so starts at -90 with a span of +90.
    const host::gpnt2d middle =
        seen_on(plane, oli::sd_inq_face_pnt(face, {range.u_start + span / 2, range.v_start}).point);
    return {{centre, surface.radius}, std::atan2(middle.y - centre.y, middle.x - centre.x) - span / 2, span};
}

Form trace(const Transform& plane, host::Face face) {
    const k2::Surface surface = oli::sd_inq_geo_props(face);
    const auto* flat = std::get_if<k2::Plane>(&surface);
    // For unit normals this product is the sine of the lean, and its sign only tells which side
    // the normal is on.
    if (flat && std::abs(oli::sd_vec_scalar_product(flat->normal, plane.z)) <= greatest_lean) {
        return trace(plane, face, *flat);
    }
    const auto* round = std::get_if<k2::Cylinder>(&surface);
    if (round && oli::sd_vec_colinear_p(round->axis, plane.z)) return trace(plane, face, *round);
    throw host::Error{"Only a plane or a cylinder that is seen edge-on can be projected."};
}

oli::Edge2d edge_2d(const Transform& plane, const Line& line) {
    return {plane(line.from), plane(line.to), oli::sd_vec_length(plane(line.to) - plane(line.from))};
}

oli::Edge2d edge_2d(const Transform& plane, const Arc& arc) {
    return {plane(arc.at(0)), plane(arc.at(1)), arc.span * arc.circle.radius};
}

oli::Edge2d edge_2d(const Transform& plane, const Circle& circle) {
    return edge_2d(plane, Arc{circle});
}

}  // namespace

std::vector<geometry::Curve2d> standin::profile_curves(const Occurrence& workplane) {
    std::vector<geometry::Curve2d> real;
    workplane.body<WorkplaneBody>().curves.for_each([&](Id, const geometry::Curve2d& curve) {
        if (!curve.construction) real.push_back(curve);
    });
    return real;
}

namespace ppg_ui {

void circle(host::Workplane workplane, host::gpnt2d center, double radius) {
    Model::command("circle", [&](Model& model) {
        // A positive radius below the host's resolution is refused just as zero or a negative one
        // is, before anything is drawn.
        if (geometry::checked(radius) < host::resolution) throw host::Error{"A circle needs a radius above zero."};
        draw(model, workplane, Circle{{geometry::checked(center.x), geometry::checked(center.y)}, radius});
    });
}

void project(host::Workplane workplane, host::Face face) {
    Model::command("project", [&](Model& model) {
        // Only the traced numbers are handed on, with no link to the face, so the curve does not
        // follow later changes to it.
        draw(model, workplane, trace(model.at(as_object(workplane)).placement, face));
    });
}

void delete_2d(host::Workplane workplane) {
    Model::command("delete_2d", [&](Model& model) {
        edit_body<WorkplaneBody>(model, as_object(workplane), [](WorkplaneBody& body) { body.curves = {}; });
    });
}

}  // namespace ppg_ui

namespace oli {

// Construction curves are listed too, unlike in profile_curves.
std::vector<Edge2d> get_selection(const All2d& query) {
    const Command command{"get_selection"};
    const Occurrence workplane = Model::get().at(as_object(query.workplane));
    std::vector<Edge2d> edges;
    workplane.body<WorkplaneBody>().curves.for_each([&](Id, const geometry::Curve2d& curve) {
        edges.push_back(std::visit([&](const auto& form) { return edge_2d(workplane.placement, form); }, curve.form));
    });
    return edges;
}

bool sd_basic_wp_profile_check_p(host::Workplane workplane) {
    return !geometry::regions(profile_curves(Model::get().at(as_object(workplane)))).empty();
}

}  // namespace oli

// Answers the reason for a failure, and nothing when the workplane passes. One real curve is
// enough here, while sd_basic_wp_profile_check_p asks for a region.
std::optional<std::string> pers::wp_with_profile_p(host::Workplane workplane) {
    const Occurrence found = Model::get().at(as_object(workplane));
    if (profile_curves(found).empty()) return "The workplane " + found.quoted_path() + " holds no profile.";
    return std::nullopt;
}
