/*
 * Extrudes the profile into a temporary slab, finds the slab's faces in the profile's plane, and
 * draws a circle for each grid candidate that fits on one of them. Points are computed in the
 * profile's own coordinates and taken to global ones only for the test against a face. The new
 * workplane is temporary too until the last circle is drawn.
 */
#include "heat_exchanger/boiler/layout.hpp"

#include <algorithm>
#include <vector>

#include "host/faces.hpp"
#include "host/messages.hpp"
#include "host/profiles.hpp"
#include "host/selection.hpp"
#include "host/solids.hpp"
#include "host/temporary.hpp"
#include "host/workplanes.hpp"

// The host tests points against faces and not against profiles, so the profile is extruded into a slab.
namespace orv_cv {
namespace {

// Must be more than the tolerance of `sd_num_equal_p`, or the slab's far face would also pass for
// a head face.
constexpr double slab_thickness = 1;

/// The slab's faces that lie in the profile's plane: one for each separate region of the profile.
std::vector<host::Face> mark_head_face(host::Object slab, const host::Frame& plane) {
    std::vector<host::Face> faces = oli::get_selection(oli::FacesInPart{slab, oli::FaceType::plane});
    // One point decides for the whole face: its distance from the plane along the normal is 0 on a
    // head face and `slab_thickness` on the one opposite.
    std::erase_if(faces, [&](host::Face face) {
        return !oli::sd_num_equal_p(oli::sd_vec_scalar_product(oli::sd_get_pnt_on_face(face) - plane.origin, plane.w),
                                    0);
    });
    return faces;
}

}  // namespace

void pipe_layout(host::Workplane profwp, const TubePattern& pattern) {
    const host::Frame plane = oli::sd_inq_wp_frame(profwp);
    const host::Temporary slab{elan_ui::create_part()};
    elan::extrude(*slab, profwp, slab_thickness);
    const std::vector<host::Face> head_faces = mark_head_face(*slab, plane);
    if (head_faces.empty()) return frame2_ui::display("Error ! Cannot find head face !");
    // A profile of several regions has several head faces, and one grid has to cover them all. The
    // boxes are taken in the profile's frame because `Grid` works in its coordinates.
    host::Box extent = oli::sd_inq_exact_box(head_faces.front(), plane);
    for (const host::Face face : head_faces) extent = host::merged(extent, oli::sd_inq_exact_box(face, plane));
    const Grid grid{extent, pattern};

    const double radius = pattern.pipedia / 2;
    // The frame's second axis, so that a point (x, y) of the grid lies at origin + u * x + v * y.
    const host::gpnt3d v = oli::sd_vec_cross_product(plane.w, plane.u);
    // All five points must fall on the same face, so a tube that reaches from one region into
    // another is left out.
    const auto holds_tube = [&](host::Face face, host::gpnt2d centre) {
        return std::ranges::all_of(test_points(centre, radius), [&](host::gpnt2d point) {
            const host::gpnt3d global = plane.origin + plane.u * point.x + v * point.y;
            return oli::sd_proj_pnt_on_face(face, global, oli::Onto::face).has_value();
        });
    };
    // With the same origin, normal and u direction, the grid's centres can be drawn here
    // unchanged.
    host::Temporary tubes{elan_ui::create_workplane({plane.origin, plane.w, plane.u})};
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < grid.columns(); ++column) {
            const host::gpnt2d centre = grid.at(row, column);
            const auto holds_it = [&](host::Face face) { return holds_tube(face, centre); };
            if (std::ranges::any_of(head_faces, holds_it)) ppg_ui::circle(*tubes, centre, radius);
        }
    }
    // Comes last, so that a throw while drawing still discards the workplane.
    tubes.keep();
}

}  // namespace orv_cv
