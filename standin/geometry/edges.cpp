/*
 * Answers questions about a shape's edges: what curve an edge is, where it ends and which faces it
 * bounds. Edges and faces are given as indices from 0 and looked up in the kernel's shape. Lines
 * and circles are taken as the kernel reports them; other closed curves beside a plane face are
 * tested for being circles within a tolerance.
 */
#include "standin/geometry/edges.hpp"

#include <algorithm>
#include <set>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <gce_MakeCirc.hxx>
#include <gp_Circ.hxx>

#include "standin/geometry/faces.hpp"
#include "standin/geometry/kernel.hpp"

namespace standin::geometry {
namespace {

constexpr std::string_view unusable = "The edge's geometry cannot be evaluated.";

/// How far the kernel's sweep may stray from the true section.
constexpr double approximation = 1e-3;

// The share runs from 0 at the start to 1 at the end and is one of the parameter range, not of the
// length: with parameters 2 to 6, a share of 0.25 means 3.
gp_Pnt point_at(const BRepAdaptor_Curve& curve, double share) {
    return curve.Value(curve.FirstParameter() + share * (curve.LastParameter() - curve.FirstParameter()));
}

k2::Circle circle_of(const gp_Circ& circle) {
    return {from_kernel(circle.Location().XYZ()), from_kernel(circle.Axis().Direction().XYZ()), circle.Radius()};
}

k2::Curve fitted_circle(const BRepAdaptor_Curve& curve) {
    // The third point is at 2/3 and not at the end, which on a closed curve would coincide with
    // the first.
    const gce_MakeCirc fit{point_at(curve, 0), point_at(curve, 1.0 / 3), point_at(curve, 2.0 / 3)};
    if (!fit.IsDone()) return k2::OtherCurve{};
    constexpr int samples = 32;
    for (int i = 1; i <= samples; ++i) {
        // Three points fit a circle to almost any curve, so points all along it must lie on that
        // circle too.
        if (fit.Value().Distance(point_at(curve, 1.0 * i / samples)) > approximation) return k2::OtherCurve{};
    }
    return circle_of(fit.Value());
}

bool bounds_a_plane(const Shape& shape, int edge) {
    return std::ranges::any_of(faces_of_edge(shape, edge),
                               [&](int face) { return std::holds_alternative<k2::Plane>(surface(shape, face)); });
}

}  // namespace

// A swept pipe's circles come out as splines. Those at its end faces count as circles; those between the pieces of its
// mantle, which are there for the kernel's sake alone, do not.
k2::Curve curve(const Shape& shape, int edge) {
    return in_kernel(unusable, [&]() -> k2::Curve {
        // A degenerated edge has no curve in space, so it is sorted out before the adaptor is
        // made.
        if (BRep_Tool::Degenerated(kernel_edge(shape, edge))) return k2::OtherCurve{};
        const BRepAdaptor_Curve adaptor{kernel_edge(shape, edge)};
        if (adaptor.GetType() == GeomAbs_Line) return k2::Line{};
        if (adaptor.GetType() == GeomAbs_Circle) return circle_of(adaptor.Circle());
        const bool closed = point_at(adaptor, 0).IsEqual(point_at(adaptor, 1), approximation);
        // The test for closure comes first because finding the faces goes through the whole shape.
        return closed && bounds_a_plane(shape, edge) ? fitted_circle(adaptor) : k2::OtherCurve{};
    });
}

// The ends follow the direction of the curve, whatever the orientation of the edge. A closed edge
// gives the same point twice.
k2::EdgeGeo ends(const Shape& shape, int edge) {
    return in_kernel(unusable, [&] {
        const BRepAdaptor_Curve adaptor{kernel_edge(shape, edge)};
        return k2::EdgeGeo{from_kernel(point_at(adaptor, 0).XYZ()), from_kernel(point_at(adaptor, 1).XYZ())};
    });
}

std::vector<int> edges_of_face(const Shape& shape, int face) {
    // The explorer meets a seam edge twice in one face; the set keeps it once and puts the indices
    // in ascending order.
    std::set<int> found;
    for (TopExp_Explorer edges{kernel_face(shape, face), TopAbs_EDGE}; edges.More(); edges.Next()) {
        // The kernel's map counts from 1, the indices here from 0.
        found.insert(shape.data().edges.FindIndex(edges.Current()) - 1);
    }
    return {found.begin(), found.end()};
}

// Searches every face anew at each call, so the cost grows with the size of the shape. The faces
// come in ascending order.
std::vector<int> faces_of_edge(const Shape& shape, int edge) {
    std::vector<int> found;
    for (int face = 0; face < face_count(shape); ++face) {
        if (std::ranges::count(edges_of_face(shape, face), edge) > 0) found.push_back(face);
    }
    return found;
}

}  // namespace standin::geometry
