/*
 * Builds path edges through points and sweeps a section along such a path into one solid. A path
 * of a single straight edge goes to the prism; other paths have their edges put in order, are
 * checked for bends too tight for the section's reach, cut into pieces and handed to the kernel's
 * pipe. Order and bends are settled before the pipe is built, so a refused path costs no kernel
 * sweep. The section is used where it stands, so it has to be placed at the path's start
 * beforehand.
 */
#include "standin/geometry/sweep.hpp"

#include <algorithm>
#include <numeric>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "standin/geometry/edges.hpp"
#include "standin/geometry/faces.hpp"
#include "standin/geometry/kernel.hpp"

namespace standin::geometry {
namespace {

constexpr std::string_view cannot_sweep = "The profile cannot be swept along this path.";
constexpr std::string_view no_path = "No path runs through these points.";
constexpr int samples_per_span = 200;

// Evenly spaced parameters over the curve's range, both ends included. A spline of 4 distinct
// knots has 3 spans and gives 601 parameters; other curves count as one span, so a full circle is
// sampled every 1.8 degrees.
std::vector<double> sample_parameters(const BRepAdaptor_Curve& curve) {
    const int count = samples_per_span * (curve.GetType() == GeomAbs_BSplineCurve ? curve.NbKnots() - 1 : 1);
    const double step = (curve.LastParameter() - curve.FirstParameter()) / count;
    std::vector<double> parameters;
    for (int i = 0; i <= count; ++i) parameters.push_back(curve.FirstParameter() + i * step);
    return parameters;
}

/// How far the section's outline gets from the point.
double reach(const TopoDS_Shape& section, const gp_Pnt& from) {
    double farthest = 0;
    for (TopExp_Explorer edges{section, TopAbs_EDGE}; edges.More(); edges.Next()) {
        const BRepAdaptor_Curve curve{TopoDS::Edge(edges.Current())};
        for (const double t : sample_parameters(curve)) farthest = std::max(farthest, curve.Value(t).Distance(from));
    }
    return farthest;
}

/// A spine that doubles back on one line has no curvature anywhere, so the turn between samples is looked at too.
bool bends_tighter_than(const BRepAdaptor_Curve& spine, double radius) {
    // The first sample is compared with itself, so there only a zero velocity can fail the dot
    // product.
    gp_Vec earlier = spine.DN(spine.FirstParameter(), 1);
    for (const double t : sample_parameters(spine)) {
        const gp_Vec velocity = spine.DN(t, 1);
        const double speed = velocity.Magnitude();
        // A turn of 90 degrees or more between neighbouring samples counts as doubling back. A
        // zero velocity also ends here, before the curvature test, which could say nothing about
        // it.
        if (velocity.Dot(earlier) <= 0) return true;
        // Curvature is |v x a| / |v|^3, and the bend is too tight once curvature times radius
        // reaches 1. Multiplying by the cubed speed avoids a division. A bend of radius 5 is
        // refused for a reach of 5 and passes for 4.9.
        if (velocity.CrossMagnitude(spine.DN(t, 2)) * radius >= speed * speed * speed) return true;
        earlier = velocity;
    }
    return false;
}

/// The spine's edges head to tail, from the one that starts nearest to the section.
std::vector<TopoDS_Edge> in_order(const Shape& spine, const Shape& section) {
    std::vector<int> left(edge_count(spine));
    std::iota(left.begin(), left.end(), 0);
    std::vector<TopoDS_Edge> path;
    // The centroid only picks the first edge, at whatever distance; from then on each start must
    // meet the previous end within the resolution. Edges are not turned round, so one that runs
    // against the path does not join.
    for (gpnt3d reached = face_properties(section, 0).centroid; !left.empty();) {
        const auto gap = [&](int edge) { return oli::sd_vec_length(ends(spine, edge).start_pnt - reached); };
        const auto next = std::ranges::min_element(left, {}, gap);
        if (!path.empty() && gap(*next) > host::resolution) throw host::Error{"The path's edges do not join."};
        path.push_back(kernel_edge(spine, *next));
        reached = ends(spine, *next).end_pnt;
        left.erase(next);
    }
    return path;
}

/// The kernel approximates the surface swept along an edge with a bounded number of pieces, so along a spline of many
/// spans it makes a crumpled surface or none, and a missing face crashes it. Pieces of a few spans each sweep as they
/// should.
constexpr int spans_per_piece = 10;

/// The edge in pieces of a few spans each, split at its knots, and in two at least when it is the whole path: along a
/// single spline edge and with its default trihedron, the kernel fails on one pipe in ten and can crash.
void add_in_pieces(BRepBuilderAPI_MakeWire& wire, const TopoDS_Edge& edge, bool alone) {
    double first = 0;
    double last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    std::vector<double> knots{first};
    if (const auto spline = Handle(Geom_BSplineCurve)::DownCast(curve); !spline.IsNull()) {
        for (int knot = 1; knot <= spline->NbKnots(); ++knot) {
            const double at = spline->Knot(knot);
            // Strictly inside the edge's range, since the edge may use only part of its curve and
            // both ends are added separately.
            if (at > first && at < last) knots.push_back(at);
        }
    }
    knots.push_back(last);
    const auto spans = static_cast<int>(knots.size()) - 1;
    std::vector<double> cuts;
    if (alone && spans <= 2 * spans_per_piece) {
        cuts = {first, (first + last) / 2, last};
    } else {
        // Rounded up, so no piece exceeds the limit: 25 spans make 3 pieces, cut at knots 0, 8, 16
        // and 25.
        const int pieces = (spans + spans_per_piece - 1) / spans_per_piece;
        for (int piece = 0; piece <= pieces; ++piece) cuts.push_back(knots[spans * piece / pieces]);
    }
    // A short edge among others stays whole and is added as it is, orientation included.
    if (cuts.size() == 2) {
        wire.Add(edge);
        return;
    }
    std::vector<TopoDS_Edge> made;
    for (std::size_t cut = 1; cut < cuts.size(); ++cut) {
        made.push_back(BRepBuilderAPI_MakeEdge{curve, cuts[cut - 1], cuts[cut]}.Edge());
    }
    // The pieces were made along the curve, so for a reversed edge both their order and their
    // directions are flipped. The wire then grows from the path's start, each piece touching the
    // one before.
    if (edge.Orientation() == TopAbs_REVERSED) {
        std::ranges::reverse(made);
        for (TopoDS_Edge& piece : made) piece.Reverse();
    }
    for (const TopoDS_Edge& piece : made) wire.Add(piece);
}

TopoDS_Shape pipe(const TopoDS_Shape& section, const std::vector<TopoDS_Edge>& path) {
    BRepBuilderAPI_MakeWire wire;
    for (const TopoDS_Edge& edge : path) add_in_pieces(wire, edge, path.size() == 1);
    return BRepOffsetAPI_MakePipe{wire.Wire(), section, GeomFill_IsDiscreteTrihedron}.Shape();
}

GeomAPI_Interpolate interpolation_of(const std::vector<gpnt3d>& points) {
    if (points.size() < 2) throw host::Error{"A path needs at least two points."};
    const Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt{1, static_cast<int>(points.size())};
    // The kernel's array counts from 1, the vector from 0.
    for (int i = 0; i < through->Length(); ++i) through->SetValue(i + 1, to_kernel(checked(points[i])));
    return {through, /*PeriodicFlag=*/false, host::resolution};
}

// The curve's constraints must be loaded before this call. Asking for the curve throws when the
// interpolation failed, so there is no separate test.
Shape edge_from(GeomAPI_Interpolate interpolation) {
    interpolation.Perform();
    return from_kernel(BRepBuilderAPI_MakeEdge{interpolation.Curve()}.Edge());
}

}  // namespace

Shape spline(const std::vector<gpnt3d>& points) {
    return in_kernel(no_path, [&] {
        // Two points make a straight edge, which sweep can extrude as a prism. Fewer go on to the
        // interpolation, which refuses them.
        if (points.size() != 2) return edge_from(interpolation_of(points));
        const gp_Pnt start = to_kernel(checked(points[0]));
        return from_kernel(BRepBuilderAPI_MakeEdge{start, gp_Pnt{to_kernel(checked(points[1]))}}.Edge());
    });
}

Shape spline(const std::vector<gpnt3d>& points, gpnt3d start_velocity, gpnt3d end_velocity) {
    return in_kernel(no_path, [&] {
        GeomAPI_Interpolate interpolation = interpolation_of(points);
        // Without scaling, the velocities' lengths shape the curve as well as their directions.
        interpolation.Load(to_kernel(checked(start_velocity)), to_kernel(checked(end_velocity)), /*Scale=*/false);
        return edge_from(interpolation);
    });
}

double spine_length(const Shape& spine) {
    return in_kernel(cannot_sweep, [&] {
        return GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve{kernel_edge(spine, 0)}, host::resolution);
    });
}

Transform spine_start(const Shape& spine) {
    return in_kernel(cannot_sweep, [&] {
        const BRepAdaptor_Curve curve{kernel_edge(spine, 0)};
        const double start = curve.FirstParameter();
        return Transform::onto(from_kernel(curve.Value(start).XYZ()), from_kernel(curve.DN(start, 1).XYZ()), {});
    });
}

Shape sweep(const Shape& section, const Shape& spine) {
    if (spine.empty()) throw host::Error{"There is no path to sweep along."};
    return in_kernel(cannot_sweep, [&] {
        if (edge_count(spine) == 1 && std::holds_alternative<k2::Line>(curve(spine, 0))) {
            const k2::EdgeGeo line = ends(spine, 0);
            return prism(section, line.end_pnt - line.start_pnt);
        }
        const TopoDS_Shape& face = section.data().shape;
        const std::vector<TopoDS_Edge> path = in_order(spine, section);
        // A 2 by 2 square centred on this vertex reaches about 1.41, so a bend of radius 1.4 is
        // refused.
        const double radius = reach(face, BRep_Tool::Pnt(TopExp::FirstVertex(path.front())));
        const auto too_tight = [&](const TopoDS_Edge& edge) { return bends_tighter_than(edge, radius); };
        if (std::ranges::any_of(path, too_tight)) throw host::Error{"The path bends tighter than the profile allows."};
        Shape solid = from_kernel(pipe(face, path));
        // The kernel can return a shape without an error that is still not one solid.
        if (solid_count(solid) != 1) throw host::Error{std::string{cannot_sweep}};
        return solid;
    });
}

Shape prism(const Shape& section, gpnt3d along) {
    return in_kernel(cannot_sweep, [&] {
        // Copying keeps the prism from sharing geometry with the section.
        const gp_Vec vector{to_kernel(checked(along))};
        return from_kernel(BRepPrimAPI_MakePrism{section.data().shape, vector, /*Copy=*/true}.Shape());
    });
}

}  // namespace standin::geometry
