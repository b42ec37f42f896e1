#include "heat_exchanger/boiler/layout.hpp"

#include <algorithm>
#include <optional>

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

constexpr double slab_thickness = 1;

/// The slab's face that lies in the profile's plane.
std::optional<host::Face> mark_head_face(host::Object slab, const host::Frame& plane) {
    for (const host::Face face : oli::get_selection(oli::FacesInPart{slab, oli::FaceType::plane})) {
        const double height = oli::sd_vec_scalar_product(oli::sd_get_pnt_on_face(face) - plane.origin, plane.w);
        if (oli::sd_num_equal_p(height, 0)) return face;
    }
    return std::nullopt;
}

}  // namespace

void pipe_layout(host::Workplane profwp, const TubePattern& pattern) {
    const host::Frame plane = oli::sd_inq_wp_frame(profwp);
    const host::Temporary slab{elan_ui::create_part()};
    elan::extrude(*slab, profwp, slab_thickness);
    const std::optional<host::Face> head_face = mark_head_face(*slab, plane);
    if (!head_face) return frame2_ui::display("Error ! Cannot find head face !");
    const Grid grid{oli::sd_inq_exact_box(*head_face, plane), pattern};

    const host::gpnt3d v = oli::sd_vec_cross_product(plane.w, plane.u);
    const auto inside = [&](host::gpnt2d point) {
        const host::gpnt3d global = plane.origin + plane.u * point.x + v * point.y;
        return oli::sd_proj_pnt_on_face(*head_face, global, oli::Onto::face).has_value();
    };
    const double radius = pattern.pipedia / 2;
    host::Temporary tubes{elan_ui::create_workplane({plane.origin, plane.w, plane.u})};
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < grid.columns(); ++column) {
            const host::gpnt2d centre = grid.at(row, column);
            if (std::ranges::all_of(test_points(centre, radius), inside)) ppg_ui::circle(*tubes, centre, radius);
        }
    }
    tubes.keep();
}

}  // namespace orv_cv
