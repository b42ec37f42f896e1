/*
 * Answers geometric questions about one face of a shape, or about a point against its faces, by
 * calling the kernel inside in_kernel, which is given the message for a face that cannot be
 * evaluated. Projection goes through a FaceProbe, and the search for faces at a point goes through
 * loose boxes first; both are built on first use and kept in the shape's data, so later calls on
 * the same shape reuse them. Plane normals come from face_point, which is where a face's
 * orientation is taken into account.
 */
#include "standin/geometry/faces.hpp"

#include <BOPTools_AlgoTools3D.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <IntTools_Context.hxx>
#include <ShapeAnalysis_Surface.hxx>

#include "standin/geometry/kernel.hpp"

namespace standin::geometry {

/// What projecting on a face needs. Setting it up costs as much as a hundred projections, so a shape keeps it.
struct FaceProbe {
    // The surface is taken without the face's bounds, so foot may land outside the face; outline,
    // built from the face itself, tells the two cases apart.
    explicit FaceProbe(const TopoDS_Face& face)
        : surface{new ShapeAnalysis_Surface{BRep_Tool::Surface(face)}}, outline{face, host::resolution} {}

    gp_Pnt2d foot(gpnt3d point) const { return surface->ValueOfUV(to_kernel(point), host::resolution); }
    // A place on the boundary counts as held, since only TopAbs_OUT is turned down.
    bool holds(const gp_Pnt2d& place) const { return outline.Perform(place) != TopAbs_OUT; }

    Handle(ShapeAnalysis_Surface) surface;
    BRepTopAdaptor_FClass2d outline;
};

namespace {

constexpr std::string_view unusable = "The face's geometry cannot be evaluated.";

// Builds the probe at the first request for a face and returns a reference into the shape's data,
// so the result must not outlive that data.
const FaceProbe& probe(const Shape& shape, int face) {
    std::shared_ptr<FaceProbe>& kept = shape.data().probes[face];
    if (!kept) kept = std::make_shared<FaceProbe>(kernel_face(shape, face));
    return *kept;
}

const std::vector<host::Box>& face_boxes(const Shape& shape) {
    std::vector<host::Box>& boxes = shape.data().face_boxes;
    // Starts at the number of boxes already there: if a face throws halfway, the boxes before it
    // stay and the next call goes on from that face.
    for (auto face = static_cast<int>(boxes.size()); face < face_count(shape); ++face) {
        boxes.push_back(loose_box(kernel_face(shape, face)));
    }
    return boxes;
}

// Two tests are needed: the foot must be within pick_tolerance of the point, and it must lie
// inside the outline, because the surface runs on past the face.
bool lies_on(const FaceProbe& face, gpnt3d point) {
    const gp_Pnt2d foot = face.foot(point);
    return face.surface->Value(foot).Distance(to_kernel(point)) <= pick_tolerance && face.holds(foot);
}

}  // namespace

k2::Surface surface(const Shape& shape, int face) {
    return in_kernel(unusable, [&]() -> k2::Surface {
        // With R false the adaptor does not restrict itself to the face's parameter bounds, which
        // are not needed to tell the kind of surface.
        const BRepAdaptor_Surface adaptor{kernel_face(shape, face), /*R=*/false};
        if (adaptor.GetType() == GeomAbs_Plane) {
            // The plane is described by its point at u = 0, v = 0, which may lie outside the face,
            // and by the normal already turned for a reversed face.
            const oli::FacePoint origin = face_point(shape, face, {0, 0});
            return k2::Plane{origin.point, origin.normal};
        }
        if (adaptor.GetType() == GeomAbs_Cylinder) {
            const gp_Cylinder cylinder = adaptor.Cylinder();
            return k2::Cylinder{from_kernel(cylinder.Location().XYZ()), from_kernel(cylinder.Axis().Direction().XYZ()),
                                cylinder.Radius()};
        }
        return k2::OtherSurface{};
    });
}

std::optional<k2::FaceRelaxPoint> project(const Shape& shape, int face, gpnt3d point, oli::Onto onto) {
    return in_kernel(unusable, [&]() -> std::optional<k2::FaceRelaxPoint> {
        const FaceProbe& target = probe(shape, face);
        const gp_Pnt2d foot = target.foot(checked(point));
        // Only Onto::face insists on the outline; otherwise the foot on the unbounded surface is
        // returned, wherever it falls.
        if (onto == oli::Onto::face && !target.holds(foot)) return std::nullopt;
        return k2::FaceRelaxPoint{foot.X(), foot.Y()};
    });
}

oli::FacePoint face_point(const Shape& shape, int face, k2::FaceRelaxPoint place) {
    return in_kernel(unusable, [&] {
        const TopoDS_Face& oriented = kernel_face(shape, face);
        // One derivative is enough for a normal, which is the cross product of the two first
        // derivatives and is undefined where they vanish or run parallel.
        BRepLProp_SLProps local{BRepAdaptor_Surface{oriented, /*R=*/false}, place.u, place.v, 1, host::resolution};
        if (!local.IsNormalDefined()) throw host::Error{"The face has no normal at that point."};
        const gpnt3d normal = from_kernel(local.Normal().XYZ());
        // The surface's own normal ignores the face's orientation, so it is flipped for a reversed
        // face.
        return oli::FacePoint{from_kernel(local.Value().XYZ()),
                              oriented.Orientation() == TopAbs_REVERSED ? -normal : normal};
    });
}

elan::FaceProperties face_properties(const Shape& shape, int face) {
    return in_kernel(unusable, [&] {
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(kernel_face(shape, face), properties, /*Eps=*/1e-9);
        // Surface properties carry no density, so the mass is the area.
        return elan::FaceProperties{properties.Mass(), from_kernel(properties.CentreOfMass().XYZ())};
    });
}

k2::FaceGeo parameter_range(const Shape& shape, int face) {
    return in_kernel(unusable, [&] {
        k2::FaceGeo range{};
        BRepTools::UVBounds(kernel_face(shape, face), range.u_start, range.u_end, range.v_start, range.v_end);
        return range;
    });
}

gpnt3d interior_point(const Shape& shape, int face) {
    return in_kernel(unusable, [&] {
        gp_Pnt point;
        gp_Pnt2d place;
        const Handle(IntTools_Context) context = new IntTools_Context;
        // A result other than zero means that the kernel found no point inside the face.
        if (BOPTools_AlgoTools3D::PointInFace(kernel_face(shape, face), point, place, context) != 0) {
            throw host::Error{std::string{unusable}};
        }
        return from_kernel(point.XYZ());
    });
}

double distance(const Shape& shape, int face, gpnt3d point) {
    return in_kernel(unusable, [&] {
        const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex{to_kernel(checked(point))};
        return BRepExtrema_DistShapeShape{vertex, kernel_face(shape, face), Extrema_ExtFlag_MIN}.Value();
    });
}

std::vector<int> faces_at(const Shape& shape, gpnt3d point) {
    return in_kernel(unusable, [&] {
        std::vector<int> found;
        const std::vector<host::Box>& boxes = face_boxes(shape);
        for (int face = 0; face < face_count(shape); ++face) {
            // The cheap box test comes first, so that a probe is set up just for faces near the
            // point. A point on a shared edge can be found on several faces.
            if (contains(boxes[face], point, pick_tolerance) && lies_on(probe(shape, face), point)) {
                found.push_back(face);
            }
        }
        return found;
    });
}

}  // namespace standin::geometry
