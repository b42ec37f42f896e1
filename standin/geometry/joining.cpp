#include "standin/geometry/joining.hpp"

#include <set>

#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>

#include "standin/geometry/faces.hpp"
#include "standin/geometry/kernel.hpp"

// A coil's turns graze at the default pitch, where the kernel's Boolean takes minutes and loses material. So the faces
// at which the pieces meet are dropped, and the rest is sewn.
namespace standin::geometry {
namespace {

constexpr std::string_view cannot_join = "The parts cannot be united: they do not meet face to face.";
constexpr double seam_tolerance = 1e-3;

struct FlatFace {
    int face;
    gpnt3d normal;
    elan::FaceProperties properties;

    bool meets(const FlatFace& other) const {
        return oli::sd_vec_length(properties.centroid - other.properties.centroid) < seam_tolerance &&
               oli::sd_vec_length(normal + other.normal) < seam_tolerance &&
               oli::sd_num_equal_p(properties.area / other.properties.area, 1, seam_tolerance);
    }
};

std::set<int> meeting_faces(const Shape& shape) {
    std::vector<FlatFace> flat;
    std::set<int> meeting;
    for (int face = 0; face < face_count(shape); ++face) {
        const k2::Surface kind = surface(shape, face);
        const auto* plane = std::get_if<k2::Plane>(&kind);
        if (!plane) continue;
        const FlatFace found{face, plane->normal, face_properties(shape, face)};
        for (const FlatFace& earlier : flat) {
            if (found.meets(earlier)) meeting.insert({face, earlier.face});
        }
        flat.push_back(found);
    }
    return meeting;
}

}  // namespace

Shape joined(std::vector<Shape> pieces) {
    std::erase_if(pieces, [](const Shape& piece) { return piece.empty(); });
    if (pieces.size() < 2) return pieces.empty() ? Shape{} : pieces.front();
    return in_kernel(cannot_join, [&] {
        const Shape all = together(pieces);
        const std::set<int> inner = meeting_faces(all);
        BRepBuilderAPI_Sewing sewing{seam_tolerance};
        for (int face = 0; face < face_count(all); ++face) {
            if (!inner.contains(face)) sewing.Add(kernel_face(all, face));
        }
        sewing.Perform();
        const TopoDS_Shape& sewn = sewing.SewedShape();
        if (sewn.IsNull() || sewn.ShapeType() != TopAbs_SHELL || sewing.NbFreeEdges() > 0) {
            throw host::Error{std::string{cannot_join}};
        }
        return from_kernel(BRepBuilderAPI_MakeSolid{TopoDS::Shell(sewn)}.Solid());
    });
}

}  // namespace standin::geometry
