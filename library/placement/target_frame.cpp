/*
 * Gathers the target frame and has the object placed as soon as it is complete. A picked face or
 * point gives the origin, the normal found there proposes the z direction, and take_direction
 * calls rules_.place once the origin and both directions stand. placed() then records the frame in
 * last_, which supplies the last directions and lets the object's own faces count in later
 * searches.
 */
#include "library/placement/target_frame.hpp"

#include <algorithm>

#include "host/faces.hpp"
#include "host/selection.hpp"
#include "host/workplanes.hpp"
#include "library/placement/source_frame.hpp"

namespace orv_cv {
namespace {

// A plane has the same normal everywhere. On other surfaces the point is projected first, and a
// failed projection gives no normal.
std::optional<host::gpnt3d> normal_of(host::Face face, host::gpnt3d point) {
    const k2::Surface surface = oli::sd_inq_geo_props(face);
    if (const auto* plane = std::get_if<k2::Plane>(&surface)) return plane->normal;
    const auto place = oli::sd_proj_pnt_on_face(face, point, oli::Onto::surface);
    return place ? std::optional{oli::sd_inq_face_pnt(face, *place).normal} : std::nullopt;
}

}  // namespace

void TargetFrame::placed(const host::Frame& frame) {
    last_ = frame;
    conori.reset();
    conori_rawpick.clear();
    if (uselastdir) return;
    condir1.clear();
    condir2.clear();
}

void TargetFrame::take_face() {
    const auto properties = host::guarded([this] { return elan::get_vol_prop(*faceforcenter2); });
    if (properties) return conori_rawpick.set(properties->centroid);
    // The row and conori are emptied together; a conori left standing would let the next direction
    // place at the old origin.
    conori_rawpick.clear();
    conori.reset();
}

void TargetFrame::take_origin() {
    conori = *conori_rawpick;
    const std::optional<host::gpnt3d> normal = normal_at(*conori);
    // Without a normal, condir1 keeps what it held.
    if (!normal) return;
    fb1.show(*conori, *normal);
    condir1.set(*normal);
}

/// Where faces touch, the picked one holds, and then one of the model's. The object's own count only once it is placed:
/// until then it merely lies where it was loaded.
std::optional<host::Face> TargetFrame::face_at(host::gpnt3d point) const {
    const auto faces = host::silently([&] { return oli::get_selection(oli::FacesAt{point}); });
    if (!faces || faces->empty()) return std::nullopt;
    // With no face picked, get() is empty and equals none of the faces, so the search goes on.
    if (std::ranges::count(*faces, faceforcenter2.get()) > 0) return faceforcenter2.get();
    const auto other = std::ranges::find_if(*faces, [this](host::Face face) { return !placed_.holds(face); });
    if (other != faces->end()) return *other;
    return last_ ? std::optional{faces->front()} : std::nullopt;
}

std::optional<host::gpnt3d> TargetFrame::normal_at(host::gpnt3d point) const {
    // A face at the point decides alone: even if it yields no normal, the workplane is not asked.
    if (const std::optional<host::Face> face = face_at(point)) return normal_of(*face, point);
    const std::optional<host::Workplane> workplane = oli::sd_inq_curr_wp();
    if (!workplane) return std::nullopt;
    const bool in_its_plane = host::silently([&] { elan::measure_pt_2d(point); });
    // For a point off the plane in_its_plane is false: under origin_in_its_plane the two sides
    // differ and there is no normal, under origin_off_its_plane they agree and the workplane's w
    // is returned.
    if (in_its_plane != (rules_.workplane == WorkplaneRule::origin_in_its_plane)) return std::nullopt;
    return oli::sd_inq_wp_frame(*workplane).w;
}

void TargetFrame::take_direction(Direction& given, const Direction& other) {
    // A refused direction returns before the marker is hidden, so the earlier frame stays visible.
    if (refuse_if_parallel(given, other)) return;
    csys_dummy2.hide();
    // Only the other direction is tested, as given has just been entered. Whichever comes last
    // therefore places the object, and changing one later places it again.
    if (!conori || !other) return;
    const host::Frame frame{*conori, *condir1, *condir2};
    csys_dummy2.show(frame);
    rules_.place(frame);
}

void TargetFrame::take_last_directions() {
    if (!uselastdir) {
        condir1.clear();
        condir2.clear();
    } else if (last_) {
        condir1.store(last_->w);
        condir2.set(host::gpnt3d{last_->u});
    }
}

}  // namespace orv_cv
