#include "heat_exchanger/pipe_around_box/path.hpp"

#include <cmath>

#include "heat_exchanger/module/refusal.hpp"
#include "host/faces.hpp"

namespace orv_cv {
namespace {

using host::gpnt3d;
using oli::sd_vec_length;

/// A gap below this is not worth a piece of pipe of its own.
constexpr double smallest_gap = 0.1;

/// Walks over the faces, one after the other.
class Walk {
public:
    Walk(gpnt3d startpnt, const Winding& winding, double totlen)
        : winding_{winding}, slope_{winding.pitch / totlen}, pnt_{startpnt} {}

    /// Goes to the side's end that lies towards a point on the next face. Answers the centre line's start.
    gpnt3d go_along_plane(const FaceRecord& side, gpnt3d nextpnt) {
        const gpnt3d normal = side_normal(side.face);
        const bool backwards = oli::sd_vec_scalar_product(nextpnt - pnt_, side.direction) < 0;
        const gpnt3d along = backwards ? -side.direction : side.direction;
        if (!oli::sd_vec_colinear_p(oli::sd_vec_cross_product(normal, along), winding_.climbdir)) {
            throw Refused{"WP v axis should be in CLIMB direction but it is not !"};
        }
        const double run = oli::sd_inq_exact_box(side.face, {.origin = pnt_, .w = normal, .u = along}).max.x;
        if (run < host::resolution) throw Refused{start_on_blend};

        const gpnt3d start = pnt_ + normal * winding_.piperad;
        pnt_ = pnt_ + along * run + rise(run);
        lastpnt_ = pnt_ + normal * winding_.piperad;
        return start;
    }

    /// Goes over the whole blend. Answers points of the centre line, evenly spaced.
    Arc go_around_cylinder(const FaceRecord& blend) {
        const host::Face face = blend.face;
        if (!oli::sd_vec_colinear_p(std::get<k2::Cylinder>(oli::sd_inq_geo_props(face)).axis, winding_.climbdir)) {
            throw Refused{"Climb direction must be parallel to cylinder axis !"};
        }
        const auto entry = oli::sd_proj_pnt_on_face(face, pnt_, oli::Onto::surface);
        if (!entry) throw Refused{"Selected point cannot be projected onto face !"};

        // The ends are told apart in space, since an angle may come back a whole turn away from the face's range.
        k2::FaceGeo range = oli::sd_inq_face_geo(face);
        const auto level = [&](double u) { return oli::sd_inq_face_pnt(face, {u, entry->v}); };
        const auto distance = [&](double u) { return sd_vec_length(level(u).point - pnt_); };
        if (distance(range.u_end) <= distance(range.u_start)) std::swap(range.u_start, range.u_end);

        Arc arc{lastpnt_};
        for (std::size_t i = 1; i < arc.size(); ++i) {
            const double share = static_cast<double>(i) / static_cast<double>(arc.size() - 1);
            const oli::FacePoint passed = level(std::lerp(range.u_start, range.u_end, share));
            pnt_ = passed.point + rise(blend.length * share);
            arc[i] = pnt_ + passed.normal * winding_.piperad;
        }
        return arc;
    }

private:
    gpnt3d rise(double run) const { return winding_.climbdir * (run * slope_); }

    Winding winding_;
    double slope_;
    gpnt3d pnt_;      ///< On the box.
    gpnt3d lastpnt_;  ///< The end of the last straight line.
};

}  // namespace

Turn turn_around(const std::vector<Link>& chain, gpnt3d startpnt, const Winding& winding) {
    double totlen = 0;
    for (const Link& link : chain) totlen += link.record.length;

    Walk walk{startpnt, winding, totlen};
    std::vector<Leg> legs;
    for (std::size_t i = 0; i < chain.size(); i += 2) {
        const Link& blend = chain[i + 1];
        const gpnt3d start = walk.go_along_plane(chain[i].record, blend.point);
        legs.push_back({legs.empty() ? start : legs.back().arc.back(), walk.go_around_cylinder(blend.record)});
    }

    const gpnt3d next_start = legs.front().start + winding.climbdir * winding.pitch;
    gpnt3d& end = legs.back().arc.back();
    if (const double gap = sd_vec_length(next_start - end); gap >= smallest_gap) return {legs, gap};
    end = next_start;
    return {legs, 0};
}

}  // namespace orv_cv
