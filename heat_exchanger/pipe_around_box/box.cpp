/*
 * Recognises a part as a rounded box by its faces along the climb direction, and finds the side on
 * which a start point lies. `recognise_box` scans the planes and then the cylinders, and measures
 * each suitable face by its projection on one temporary workplane. `start_face` later searches
 * these records. Whatever does not fit is thrown as `Refused`, which callers show through
 * `attempt`.
 */
#include "heat_exchanger/pipe_around_box/box.hpp"

#include <algorithm>
#include <string>

#include "heat_exchanger/module/refusal.hpp"
#include "host/faces.hpp"
#include "host/objects.hpp"
#include "host/profiles.hpp"
#include "host/selection.hpp"
#include "host/temporary.hpp"
#include "host/workplanes.hpp"

namespace orv_cv {
namespace {

// A rounded rectangle has as many sides as blends, so one number serves both scans.
constexpr std::size_t corners = 4;
// For unit vectors, a scalar product of 0.001 is a lean of about 0.06 degrees.
constexpr double greatest_lean = 0.001;

// A plane runs along the climb when its normal is square to it, which leaves out the top and
// bottom of an upright box; a cylinder does when its axis is parallel to it. Other surfaces do not
// count.
bool runs_along(host::Face face, host::gpnt3d climbdir) {
    const k2::Surface surface = oli::sd_inq_geo_props(face);
    if (const auto* plane = std::get_if<k2::Plane>(&surface)) {
        return oli::sd_num_equal_p(oli::sd_vec_scalar_product(plane->normal, climbdir), 0, greatest_lean);
    }
    const auto* cylinder = std::get_if<k2::Cylinder>(&surface);
    return cylinder && oli::sd_vec_colinear_p(cylinder->axis, climbdir);
}

/// Measures the face on a workplane across the climb, which is empty before and after.
FaceRecord measured(host::Face face, host::Workplane across) {
    // Seen along the climb, a side shrinks to a line and a blend to an arc, whose length is the
    // way round that face.
    ppg_ui::project(across, face);
    const std::vector<oli::Edge2d> traces = oli::get_selection(oli::All2d{across});
    if (traces.empty()) throw Refused{"A face of the part cannot be measured !"};
    // The workplane serves every face of the scan, so a trace left on it would be read again as
    // part of the next face.
    ppg_ui::delete_2d(across);
    const oli::Edge2d& trace = traces.front();
    return {face, oli::sd_vec_normalize(trace.end_pnt - trace.start_pnt), trace.length};
}

/// The part's faces of one type that run along the workplane's normal, the host's last one first.
std::vector<FaceRecord> scan(const oli::FacesInPart& faces, host::Workplane across, const std::string& what) {
    const host::gpnt3d climbdir = oli::sd_inq_wp_frame(across).w;
    std::vector<FaceRecord> found;
    for (const host::Face face : oli::get_selection(faces)) {
        if (runs_along(face, climbdir)) found.insert(found.begin(), measured(face, across));
    }
    // More faces than four are refused as well as fewer: a step in a side, for example, adds
    // planes along the climb.
    if (found.size() != corners) {
        throw Refused{"4 " + what + " expected but found '" + std::to_string(found.size()) + "' "};
    }
    return found;
}

}  // namespace

RoundedBox recognise_box(host::Object part, host::gpnt3d climbdir) {
    const host::Box extent = oli::sd_inq_exact_box(part).value_or(host::Box{});
    const host::Temporary across{
        elan_ui::create_workplane({.origin = (extent.min + extent.max) * 0.5, .normal = climbdir})};
    RoundedBox box;
    box.sides = scan({part, oli::FaceType::plane}, *across, "Side faces");
    box.blends = scan({part, oli::FaceType::cylinder}, *across, "blend faces running in climb direction");
    return box;
}

FaceRecord start_face(const RoundedBox& box, host::gpnt3d startpnt) {
    const auto holds_start = [&](const FaceRecord& record) {
        return oli::sd_num_equal_p(elan::measure_dist(startpnt, record.face), 0);
    };
    // `scan` put the host's last face first, so going backwards tries the sides in the host's own
    // order.
    const auto side = std::find_if(box.sides.rbegin(), box.sides.rend(), holds_start);
    if (side != box.sides.rend()) return *side;
    // Tested after the sides, so a point on the line where a side meets a blend counts as lying on
    // the side.
    if (std::ranges::any_of(box.blends, holds_start)) throw Refused{start_on_blend};
    throw Refused{"Start point must be must be on a planar face of the rectangle !"};
}

// `std::get` throws for a face that is not a plane, so this takes sides and not blends.
host::gpnt3d side_normal(host::Face side) {
    return std::get<k2::Plane>(oli::sd_inq_geo_props(side)).normal;
}

}  // namespace orv_cv
