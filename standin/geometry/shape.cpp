/*
 * Wraps kernel shapes for the host: numbers their faces and edges, converts placements between the
 * two, and measures volumes and boxes. Shapes enter through one conversion, which turns anything
 * without an edge into the empty shape. Measures are worked out on first request and kept in the
 * shape's data, with curved faces and the faces of solids shared out among threads. Moving or
 * placing a shape makes new data, whose measures start afresh.
 */
#include "standin/geometry/shape.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Ax3.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/system/parallel.hpp"

namespace standin::geometry {
namespace {

constexpr std::string_view unmeasurable = "The part's geometry cannot be measured.";

host::Box corners_of(const Bnd_Box& box) {
    // The corners include the box's gap, so a caller that wants the bare bounds sets it to zero
    // first.
    return {from_kernel(box.CornerMin().XYZ()), from_kernel(box.CornerMax().XYZ())};
}

Bnd_Box optimal_box(const TopoDS_Shape& shape) {
    Bnd_Box box;
    // Bounds the exact geometry, without the mesh and without the tolerances of faces, edges and
    // vertices.
    BRepBndLib::AddOptimal(shape, box, /*useTriangulation=*/false, /*useShapeTolerance=*/false);
    return box;
}

/// The kernel bounds a shape face by face, and then its edges and vertices that lie on no face, and takes in each
/// box as it goes. So each face can be bounded on its own, each in a compound as the kernel's own loop sees it, to
/// the same numbers.
host::Box tight_box(const TopoDS_Shape& shape, const TopTools_IndexedMapOfShape& faces) {
    return in_kernel(unmeasurable, [&] {
        // Flat faces cost next to nothing, less than a thread would; a curved one, such as a coil's, may cost a
        // large share of reading the part, so each has a thread where the cores allow.
        const auto flat = [&](int face) {
            return BRep_Tool::Surface(TopoDS::Face(faces(face)))->IsKind(STANDARD_TYPE(Geom_Plane));
        };
        // Stays true for a shape without faces, such as a wireframe, which is then bounded whole.
        bool all_flat = true;
        for (int face = 1; face <= faces.Extent() && all_flat; ++face) all_flat = flat(face);
        if (all_flat) {
            Bnd_Box box = optimal_box(shape);
            box.SetGap(0);
            return corners_of(box);
        }
        // One box for each face and a last one for what lies on no face. Each thread writes only
        // its own element, so no lock is needed.
        std::vector<Bnd_Box> boxes(static_cast<std::size_t>(faces.Extent()) + 1);
        for_each_index(static_cast<std::size_t>(faces.Extent()), cores(), [&](std::size_t face) {
            TopoDS_Compound alone;
            BRep_Builder{}.MakeCompound(alone);
            // Indices count from 0, the kernel's map from 1.
            BRep_Builder{}.Add(alone, faces(static_cast<int>(face) + 1));
            boxes[face] = optimal_box(alone);
        });
        TopoDS_Compound rest;
        BRep_Builder{}.MakeCompound(rest);
        // The third argument skips edges that belong to a face; the loop below likewise skips
        // vertices that belong to an edge.
        for (TopExp_Explorer edges{shape, TopAbs_EDGE, TopAbs_FACE}; edges.More(); edges.Next()) {
            BRep_Builder{}.Add(rest, edges.Current());
        }
        for (TopExp_Explorer vertices{shape, TopAbs_VERTEX, TopAbs_EDGE}; vertices.More(); vertices.Next()) {
            BRep_Builder{}.Add(rest, vertices.Current());
        }
        // Without loose edges or vertices this box is void, and adding it below changes nothing.
        boxes.back() = optimal_box(rest);
        Bnd_Box box;
        for (const Bnd_Box& share : boxes) box.Add(share);
        box.SetGap(0);
        return corners_of(box);
    });
}

/// The kernel sums a solid's volume face by face, each face's share taken from one point. So the faces can be
/// measured on threads from a point that they share: the middle of the shape's box.
double volume_of_solids(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer solids{shape, TopAbs_SOLID}; solids.More(); solids.Next()) {
        for (TopExp_Explorer found{solids.Current(), TopAbs_FACE}; found.More(); found.Next()) {
            const TopAbs_Orientation orientation = found.Current().Orientation();
            // Faces inside or outside a solid without bounding it add no volume. A face between
            // two solids is taken once for each, signed by its orientation there.
            if (orientation == TopAbs_FORWARD || orientation == TopAbs_REVERSED) {
                faces.push_back(TopoDS::Face(found.Current()));
            }
        }
    }
    if (faces.empty()) return 0;
    // Measured from the kernel's shape, so the box kept in the shape's data is neither read nor
    // written here.
    const host::Box box = loose_box(shape);
    const gp_Pnt middle{to_kernel((box.min + box.max) * 0.5)};
    std::vector<double> shares(faces.size());
    for_each_index(faces.size(), cores(), [&](std::size_t index) {
        BRepGProp_Face face{faces[index]};
        BRepGProp_Vinert share;
        // Each share is the signed volume between this point and the face, so the shares add up
        // only if all use the same point. A cube of side 2 gives six shares of 4/3 from its
        // middle, 8 in all.
        share.SetLocation(middle);
        // A face without wires has no edges to bound it, and is measured over the whole range of
        // its surface.
        if (TopoDS_Iterator{faces[index]}.More()) {
            BRepGProp_Domain domain{faces[index]};
            share.Perform(face, domain, /*Eps=*/1e-6);
        } else {
            share.Perform(face, /*Eps=*/1e-6);
        }
        shares[index] = share.Mass();
    });
    double sum = 0;
    // Summed in the order of the faces once the threads are done, so that rounding does not depend
    // on which finished first.
    for (const double share : shares) sum += share;
    return sum;
}

}  // namespace

Shape::Data& Shape::data() const {
    // Functions here that accept an empty shape ask for that before they call this.
    if (!data_) throw host::Error{"The part is empty."};
    return *data_;
}

Shape from_kernel(const TopoDS_Shape& shape) {
    if (shape.IsNull() || !TopExp_Explorer{shape, TopAbs_EDGE}.More()) return {};
    static std::atomic<std::uint64_t> made = 0;
    auto data = std::make_shared<Shape::Data>();
    data->shape = shape;
    // Counts from 1, and atomically, since shapes are also made on several threads. Wrapping the
    // same kernel shape twice gives two identities.
    data->identity = ++made;
    TopExp::MapShapes(shape, TopAbs_FACE, data->faces);
    // The maps hold a shared face or edge once: a box has 12 edges, though its faces have 24
    // between them. The order in the maps is what face and edge numbers refer to.
    TopExp::MapShapes(shape, TopAbs_EDGE, data->edges);
    return Shape{std::move(data)};
}

const TopoDS_Face& kernel_face(const Shape& shape, int face) {
    // The host numbers faces from 0 and the kernel from 1; the caller must keep the number below
    // the face count.
    return TopoDS::Face(shape.data().faces(face + 1));
}

const TopoDS_Edge& kernel_edge(const Shape& shape, int edge) {
    return TopoDS::Edge(shape.data().edges(edge + 1));
}

Transform from_kernel(const gp_Trsf& motion) {
    // The kernel stores a mirroring as a negative scale, so this one test finds both.
    if (!oli::sd_num_equal_p(motion.ScaleFactor(), 1)) throw host::Error{"A part is scaled or mirrored."};
    const gp_Mat& axes = motion.HVectorialPart();
    return Transform::onto(from_kernel(motion.TranslationPart()), from_kernel(axes.Column(3)),
                           from_kernel(axes.Column(1)));
}

gp_Ax2 kernel_axes(const Transform& frame) {
    // The kernel takes the z axis before the x axis and derives y from them, so the frame's own y
    // is not read.
    return {to_kernel(frame.origin), to_kernel(frame.z), to_kernel(frame.x)};
}

gp_Trsf to_kernel(const Transform& motion) {
    gp_Trsf result;
    // The motion that carries the default axes onto those of the placement.
    result.SetDisplacement(gp_Ax3{}, kernel_axes(motion));
    return result;
}

std::uint64_t identity(const Shape& shape) {
    return shape.data().identity;
}

int face_count(const Shape& shape) {
    return shape.empty() ? 0 : shape.data().faces.Extent();
}

int edge_count(const Shape& shape) {
    return shape.empty() ? 0 : shape.data().edges.Extent();
}

Shape face_alone(const Shape& shape, int face) {
    return from_kernel(kernel_face(shape, face));
}

Shape edge_alone(const Shape& shape, int edge) {
    return from_kernel(kernel_edge(shape, edge));
}

Shape together(const std::vector<Shape>& shapes) {
    const BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (const Shape& shape : shapes) {
        if (!shape.empty()) builder.Add(all, shape.data().shape);
    }
    return from_kernel(all);
}

int solid_count(const Shape& shape) {
    if (shape.empty()) return 0;
    int count = 0;
    // Counts occurrences: a solid that a compound holds at two places counts twice.
    for (TopExp_Explorer solids{shape.data().shape, TopAbs_SOLID}; solids.More(); solids.Next()) ++count;
    return count;
}

double volume(const Shape& shape) {
    if (shape.empty()) return 0;
    Shape::Data& data = shape.data();
    // If measuring throws, nothing is kept, and the next call tries again. No lock is taken here,
    // so one thread at a time may ask for the volume of a shape not yet measured.
    if (!data.volume) {
        data.volume = in_kernel(unmeasurable, [&] { return volume_of_solids(data.shape); });
    }
    return *data.volume;
}

host::Box loose_box(const TopoDS_Shape& shape) {
    return in_kernel(unmeasurable, [&] {
        Bnd_Box box;
        // Cheaper than the tight box, but it takes in tolerances and may reach beyond the shape.
        BRepBndLib::Add(shape, box, /*useTriangulation=*/false);
        return corners_of(box);
    });
}

bool overlaps(const host::Box& a, const host::Box& b, double tolerance) {
    const auto kernel_box = [](const host::Box& box) {
        Bnd_Box made;
        made.Update(box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
        return made;
    };
    Bnd_Box first = kernel_box(a);
    // Only one box is widened, so the tolerance counts once: boxes 0.5 apart overlap at a
    // tolerance of 1, but not at 0.2.
    first.Enlarge(tolerance);
    return !first.IsOut(kernel_box(b));
}

std::optional<host::Box> loose_box(const Shape& shape) {
    if (shape.empty()) return std::nullopt;
    Shape::Data& data = shape.data();
    // The result depends on whether the exact box was asked for first, and then stays as it is.
    // Rely on it as a rough bound only.
    if (!data.loose_box) data.loose_box = data.exact_box ? *data.exact_box : loose_box(data.shape);
    return data.loose_box;
}

// A tight box can cost more than reading the shape from a file. It is worked out once for all placements that keep
// the axes, and once for a run of copies that are turned alike.
std::optional<host::Box> exact_box(const Shape& shape, const Transform& placement) {
    if (shape.empty()) return std::nullopt;
    Shape::Data& data = shape.data();
    if (placement.keeps_axes()) {
        if (!data.exact_box) data.exact_box = tight_box(data.shape, data.faces);
        return placement(*data.exact_box);
    }
    // The origin is left out, so copies turned alike at x = 0 and x = 500 share one box, shifted
    // at the end. Only the last turn is kept: alternating between two turns measures every time.
    const Transform turn{{}, placement.x, placement.y, placement.z};
    if (!data.last_turned_box || data.last_turned_box->first != turn) {
        const TopoDS_Shape turned = data.shape.Moved(to_kernel(turn));
        TopTools_IndexedMapOfShape faces;
        // The faces are mapped again, since those kept in the data lie where the unturned shape
        // does.
        TopExp::MapShapes(turned, TopAbs_FACE, faces);
        data.last_turned_box = {turn, tight_box(turned, faces)};
    }
    return Transform{placement.origin}(data.last_turned_box->second);
}

Shape moved(const Shape& shape, const Transform& motion) {
    if (shape.empty() || motion == Transform{}) return shape;
    return in_kernel("The part's geometry cannot be moved.", [&] {
        // Writes the motion into a copy of the geometry, whereas placing a shape only gives it
        // another location and shares the geometry.
        return from_kernel(BRepBuilderAPI_Transform{shape.data().shape, to_kernel(motion), /*Copy=*/true}.Shape());
    });
}

Shape placed(const Shape& shape, const Transform& motion) {
    if (shape.empty() || motion == Transform{}) return shape;
    return in_kernel("The part's geometry cannot be moved.",
                     [&] { return from_kernel(shape.data().shape.Moved(TopLoc_Location{to_kernel(motion)})); });
}

}  // namespace standin::geometry
