#include "standin/geometry/joining.hpp"

#include <optional>
#include <set>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Pln.hxx>

#include "standin/geometry/faces.hpp"
#include "standin/geometry/kernel.hpp"

// A coil's turns graze at the default pitch, where the kernel's Boolean takes minutes and loses material. So the faces
// at which the pieces meet are dropped, and the rest is sewn.
namespace standin::geometry {
namespace {

constexpr std::string_view cannot_join = "The parts cannot be united: they do not meet face to face.";
constexpr double seam_tolerance = 1e-3;

/// A planar face, with its outward normal and the origin of its plane, which the kernel keeps with the surface.
class FlatFace {
public:
    FlatFace(const Shape& shape, int face, const gp_Pln& plane) : shape_{&shape}, face_{face}, plane_{plane} {
        const gp_Ax3& axes = plane.Position();
        normal_ = axes.XDirection().Crossed(axes.YDirection());
        if (kernel_face(shape, face).Orientation() == TopAbs_REVERSED) normal_.Reverse();
    }

    int face() const { return face_; }

    // A face that was moved or swept with its outline keeps its plane's origin in the same place on it, so two faces
    // whose planes share their origin are most likely one face turned over, which needs no integral. Otherwise, or when
    // that guess left the seams open, they are compared by their area and centroid.
    bool meets(FlatFace& other, bool by_origin) {
        if (!normal_.IsOpposite(other.normal_, seam_tolerance) ||
            plane_.Distance(other.plane_.Location()) > seam_tolerance) {
            return false;
        }
        if (by_origin && plane_.Location().Distance(other.plane_.Location()) < seam_tolerance) return true;
        const elan::FaceProperties& mine = properties();
        const elan::FaceProperties& theirs = other.properties();
        return oli::sd_vec_length(mine.centroid - theirs.centroid) < seam_tolerance &&
               oli::sd_num_equal_p(mine.area / theirs.area, 1, seam_tolerance);
    }

private:
    const elan::FaceProperties& properties() {
        if (!properties_) properties_ = face_properties(*shape_, face_);
        return *properties_;
    }

    const Shape* shape_;
    int face_;
    gp_Pln plane_;
    gp_Dir normal_;
    std::optional<elan::FaceProperties> properties_;
};

std::set<int> meeting_faces(const Shape& shape, bool by_origin) {
    std::vector<FlatFace> flat;
    std::set<int> meeting;
    for (int face = 0; face < face_count(shape); ++face) {
        const BRepAdaptor_Surface surface{kernel_face(shape, face), /*R=*/false};
        if (surface.GetType() != GeomAbs_Plane) continue;
        FlatFace found{shape, face, surface.Plane()};
        for (FlatFace& earlier : flat) {
            if (found.meets(earlier, by_origin)) meeting.insert({face, earlier.face()});
        }
        flat.push_back(found);
    }
    return meeting;
}

/// The solid of the faces other than the inner ones, if they close.
std::optional<Shape> sewn(const Shape& all, const std::set<int>& inner) {
    BRepBuilderAPI_Sewing sewing{seam_tolerance};
    for (int face = 0; face < face_count(all); ++face) {
        if (!inner.contains(face)) sewing.Add(kernel_face(all, face));
    }
    sewing.Perform();
    const TopoDS_Shape& shell = sewing.SewedShape();
    if (shell.IsNull() || shell.ShapeType() != TopAbs_SHELL || sewing.NbFreeEdges() > 0) return std::nullopt;
    return from_kernel(BRepBuilderAPI_MakeSolid{TopoDS::Shell(shell)}.Solid());
}

}  // namespace

Shape joined(std::vector<Shape> pieces) {
    std::erase_if(pieces, [](const Shape& piece) { return piece.empty(); });
    if (pieces.size() < 2) return pieces.empty() ? Shape{} : pieces.front();
    return in_kernel(cannot_join, [&] {
        const Shape all = together(pieces);
        // A face dropped for a face that only shares its plane's origin leaves the seams open, and so can't pass.
        std::optional<Shape> solid = sewn(all, meeting_faces(all, true));
        if (!solid) solid = sewn(all, meeting_faces(all, false));
        if (!solid) throw host::Error{std::string{cannot_join}};
        return *solid;
    });
}

}  // namespace standin::geometry
