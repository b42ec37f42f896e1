#pragma once

#include <optional>
#include <variant>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// Inquiries about faces, in global space. Normals are unit vectors and point out of the solid.
namespace k2 {

struct Plane {
    host::gpnt3d origin;
    host::gpnt3d normal;
};

struct Cylinder {
    host::gpnt3d center;  ///< A point on its axis.
    host::gpnt3d axis;
    double radius;
};

struct OtherSurface {};

using Surface = std::variant<Plane, Cylinder, OtherSurface>;

/// A place on a face, by the parameters of its surface.
struct FaceRelaxPoint {
    double u;
    double v;
};

/// The range of a face's parameters. On a cylinder, u runs round the axis and v along it.
struct FaceGeo {
    double u_start, u_end;
    double v_start, v_end;
};

}  // namespace k2

namespace oli {

/// The part that has the face.
host::Object sd_inq_parent_obj(host::Face face);

k2::Surface sd_inq_geo_props(host::Face face);
k2::FaceGeo sd_inq_face_geo(host::Face face);

/// The face's tight box in the coordinates of a frame, whose u is x and whose w is z.
host::Box sd_inq_exact_box(host::Face face, const host::Frame& space);

/// Some point in its interior.
host::gpnt3d sd_get_pnt_on_face(host::Face face);

/// What a point is projected on.
enum class Onto {
    surface,  ///< The face's unbounded surface.
    face,     ///< The face itself: nothing outside it or in a hole; the outline counts as inside.
};
std::optional<k2::FaceRelaxPoint> sd_proj_pnt_on_face(host::Face face, host::gpnt3d point, Onto onto);

struct FacePoint {
    host::gpnt3d point;
    host::gpnt3d normal;
};
FacePoint sd_inq_face_pnt(host::Face face, k2::FaceRelaxPoint place);

}  // namespace oli

namespace elan {

struct FaceProperties {
    double area;
    host::gpnt3d centroid;
};
FaceProperties get_vol_prop(host::Face face);

/// From the point to the nearest point of the face. A command.
double measure_dist(host::gpnt3d point, host::Face face);

}  // namespace elan
