/*
 * Turns the curves of a profile into kernel shapes in the plane z = 0, as faces or as bare edges.
 * For faces, the edges are chained into wires, each wire becomes a face of its own, and the number
 * of loops round a loop tells an outline from a hole. The checks for closed chains that do not
 * interfere must come before loops are compared, since that comparison looks at one point of each
 * loop. A profile that fails a check gives the empty shape.
 */
#include "standin/geometry/regions.hpp"

#include <algorithm>

#include <BRepAlgoAPI_Check.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "standin/geometry/edges.hpp"
#include "standin/geometry/kernel.hpp"

namespace standin::geometry {
namespace {

gp_Pnt in_plane(host::gpnt2d point) {
    return {point.x, point.y, 0};
}

TopoDS_Edge edge_of(const Line& line) {
    return BRepBuilderAPI_MakeEdge{in_plane(line.from), in_plane(line.to)};
}

TopoDS_Edge edge_of(const Arc& arc) {
    const gp_Circ circle{gp_Ax2{in_plane(arc.circle.centre), gp::DZ(), gp::DX()}, arc.circle.radius};
    return BRepBuilderAPI_MakeEdge{circle, arc.start, arc.start + arc.span};
}

TopoDS_Edge edge_of(const Circle& circle) {
    // The arc's defaults, from 0 over 2π, make this the whole circle, so its edge closes on
    // itself.
    return edge_of(Arc{circle});
}

std::vector<Shape> chained(const std::vector<Curve2d>& curves) {
    Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape;
    for (const Curve2d& curve : curves) {
        edges->Append(std::visit([](const auto& form) { return edge_of(form); }, curve.form));
    }
    Handle(TopTools_HSequenceOfShape) wires;
    // Unshared: ends are joined when they lie within the resolution, as every curve brings
    // vertices of its own.
    ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, host::resolution, /*shared=*/false, wires);
    std::vector<Shape> chains;
    for (const TopoDS_Shape& wire : *wires) chains.push_back(from_kernel(wire));
    return chains;
}

/// What one closed chain encloses, holes and all.
struct Loop {
    explicit Loop(const Shape& chain)
        : face{BRepBuilderAPI_MakeFace{gp_Pln{}, TopoDS::Wire(chain.data().shape), /*Inside=*/true}.Face()},
          box{loose_box(face)},
          point{ends(chain, 0).start_pnt} {}

    bool encloses(const Loop& other) const {
        if (&other == this || !contains(box, other.point, host::resolution)) return false;
        // The face lies on the default plane, whose parameters are x and y, so the point needs no
        // projection. One point decides for the whole loop because loops that cross have been
        // turned away.
        const gp_Pnt2d place{other.point.x, other.point.y};
        return BRepClass_FaceClassifier{face, place, host::resolution}.State() == TopAbs_IN;
    }

    // Stays declared before the box, which is measured from it during construction.
    TopoDS_Face face;
    host::Box box;
    gpnt3d point;              ///< On its outline.
    std::ptrdiff_t depth = 0;  ///< How many loops lie round it.
};

Shape with_holes(const Loop& outer, const std::vector<Loop>& loops) {
    BRepBuilderAPI_MakeFace face{outer.face};
    for (const Loop& loop : loops) {
        // Only loops directly inside are holes. Of three nested circles, with depths 0, 1 and 2,
        // the first takes the second as its hole, and the third becomes a face of its own.
        if (loop.depth == outer.depth + 1 && outer.encloses(loop)) {
            face.Add(TopoDS::Wire(BRepTools::OuterWire(loop.face).Reversed()));
        }
    }
    return from_kernel(face.Face());
}

/// The kernel's own test takes minutes for a grid of tubes that overlap, which is easily picked by mistake.
bool any_circles_cross(const std::vector<Curve2d>& curves) {
    std::vector<Circle> circles;
    for (const Curve2d& curve : curves) {
        const auto* circle = std::get_if<Circle>(&curve.form);
        if (!circle) continue;
        const auto crosses = [&](const Circle& other) {
            const double apart = std::hypot(other.centre.x - circle->centre.x, other.centre.y - circle->centre.y);
            // Radii 5 and 3 cross when the centres are 6 apart, as 2 < 6 < 8; at 1 apart one lies
            // inside the other. Circles that touch or coincide are left to the kernel's check.
            return apart < other.radius + circle->radius && apart > std::abs(other.radius - circle->radius);
        };
        if (std::ranges::any_of(circles, crosses)) return true;
        circles.push_back(*circle);
    }
    return false;
}

}  // namespace

Shape regions(const std::vector<Curve2d>& curves) {
    if (curves.empty() || any_circles_cross(curves)) return {};
    return in_kernel("The profile cannot be evaluated.", [&]() -> Shape {
        const std::vector<Shape> chains = chained(curves);
        const auto closed = [](const Shape& chain) { return BRep_Tool::IsClosed(chain.data().shape); };
        if (!std::ranges::all_of(chains, closed)) return {};
        // All chains go in together, so that interference between two of them is found too.
        if (!BRepAlgoAPI_Check{together(chains).data().shape, /*bTestSE=*/false}.IsValid()) return {};

        std::vector<Loop> loops(chains.begin(), chains.end());
        for (Loop& inner : loops) {
            inner.depth = std::ranges::count_if(loops, [&](const Loop& outer) { return outer.encloses(inner); });
        }
        std::vector<Shape> faces;
        for (const Loop& loop : loops) {
            // Loops at odd depth are holes, and enter the result only through the loop round them.
            if (loop.depth % 2 == 0) faces.push_back(with_holes(loop, loops));
        }
        return together(faces);
    });
}

Shape wireframe(const std::vector<Curve2d>& curves) {
    TopoDS_Compound compound;
    BRep_Builder{}.MakeCompound(compound);
    for (const Curve2d& curve : curves) {
        BRep_Builder{}.Add(compound, std::visit([](const auto& form) { return edge_of(form); }, curve.form));
    }
    return from_kernel(compound);
}

}  // namespace standin::geometry
