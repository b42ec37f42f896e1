/*
 * Answers questions about the geometry of a single face. `Elements::at` gives the part's instance,
 * the shape in the part's own space and the face's index, and throws for a dead handle. The
 * geometry functions work in that space, so global points are taken into it first, and results are
 * taken out by the instance's placement. Lengths, areas and radii go out unchanged, which holds
 * while placements only turn and move.
 */
#include "host/faces.hpp"

#include "standin/geometry/faces.hpp"
#include "standin/model/elements.hpp"

using namespace standin;

namespace oli {

host::Object sd_inq_parent_obj(host::Face face) {
    return standin::Elements::get().at(face).part.handle;
}

k2::Surface sd_inq_geo_props(host::Face face) {
    const auto [part, shape, index] = Elements::get().at(face);
    k2::Surface surface = geometry::surface(shape, index);
    if (const auto* plane = std::get_if<k2::Plane>(&surface)) {
        // A point takes the whole placement, a direction only its turn: with a placement that
        // moves by (10, 0, 0), the origin (1, 0, 0) becomes (11, 0, 0) and the normal stays as it
        // is.
        return k2::Plane{part.placement(plane->origin), part.placement.turn(plane->normal)};
    }
    if (const auto* cylinder = std::get_if<k2::Cylinder>(&surface)) {
        return k2::Cylinder{part.placement(cylinder->center), part.placement.turn(cylinder->axis), cylinder->radius};
    }
    return surface;
}

k2::FaceGeo sd_inq_face_geo(host::Face face) {
    const auto [part, shape, index] = Elements::get().at(face);
    return geometry::parameter_range(shape, index);
}

host::Box sd_inq_exact_box(host::Face face, const host::Frame& space) {
    const auto [part, shape, index] = Elements::get().at(face);
    // Read from the right: the placement goes from the part's space to global space, and the
    // inverse from there into `space`, along whose axes the box then lies.
    const Transform into_space = Transform::onto(space.origin, space.w, space.u).inverse() * part.placement;
    return geometry::exact_box(geometry::face_alone(shape, index), into_space).value();
}

host::gpnt3d sd_get_pnt_on_face(host::Face face) {
    const auto [part, shape, index] = Elements::get().at(face);
    return part.placement(geometry::interior_point(shape, index));
}

std::optional<k2::FaceRelaxPoint> sd_proj_pnt_on_face(host::Face face, host::gpnt3d point, Onto onto) {
    const auto [part, shape, index] = Elements::get().at(face);
    // Only the point changes space. The answer is a place on the face itself, which
    // `sd_inq_face_pnt` takes as it is for any instance.
    return geometry::project(shape, index, part.placement.to_local(point), onto);
}

FacePoint sd_inq_face_pnt(host::Face face, k2::FaceRelaxPoint place) {
    const auto [part, shape, index] = Elements::get().at(face);
    const FacePoint local = geometry::face_point(shape, index, place);
    return {part.placement(local.point), part.placement.turn(local.normal)};
}

}  // namespace oli

namespace elan {

FaceProperties get_vol_prop(host::Face face) {
    const Command command{"get_vol_prop"};
    const auto [part, shape, index] = Elements::get().at(face);
    const FaceProperties local = geometry::face_properties(shape, index);
    return {local.area, part.placement(local.centroid)};
}

double measure_dist(host::gpnt3d point, host::Face face) {
    const Command command{"measure_dist"};
    const auto [part, shape, index] = Elements::get().at(face);
    return geometry::distance(shape, index, part.placement.to_local(point));
}

}  // namespace elan
