#include "standin/geometry/sweep.hpp"

#include <algorithm>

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
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "standin/geometry/kernel.hpp"

namespace standin::geometry {
namespace {

constexpr std::string_view cannot_sweep = "The profile cannot be swept along this path.";
constexpr int samples_per_span = 200;

TopoDS_Edge only_edge(const Shape& spine) {
    return TopoDS::Edge(TopExp_Explorer{spine.data().shape, TopAbs_EDGE}.Current());
}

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
    gp_Vec earlier = spine.DN(spine.FirstParameter(), 1);
    for (const double t : sample_parameters(spine)) {
        const gp_Vec velocity = spine.DN(t, 1);
        const double speed = velocity.Magnitude();
        if (velocity.Dot(earlier) <= 0) return true;
        if (velocity.CrossMagnitude(spine.DN(t, 2)) * radius >= speed * speed * speed) return true;
        earlier = velocity;
    }
    return false;
}

// Along a single spline edge and with its default trihedron, the kernel fails on one pipe in ten and can crash.
TopoDS_Shape pipe(const TopoDS_Shape& section, const TopoDS_Edge& spine) {
    double first = 0;
    double last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(spine, first, last);
    const double middle = (first + last) / 2;
    const TopoDS_Wire halves = BRepBuilderAPI_MakeWire{BRepBuilderAPI_MakeEdge{curve, first, middle}.Edge(),
                                                       BRepBuilderAPI_MakeEdge{curve, middle, last}.Edge()};
    return BRepOffsetAPI_MakePipe{halves, section, GeomFill_IsDiscreteTrihedron}.Shape();
}

}  // namespace

Shape spline(const std::vector<gpnt3d>& points) {
    if (points.size() < 2) throw host::Error{"A path needs at least two points."};
    return in_kernel("No path runs through these points.", [&] {
        const Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt{1, static_cast<int>(points.size())};
        for (int i = 0; i < through->Length(); ++i) through->SetValue(i + 1, to_kernel(checked(points[i])));
        if (points.size() == 2) return from_kernel(BRepBuilderAPI_MakeEdge{through->First(), through->Last()}.Edge());
        GeomAPI_Interpolate interpolation{through, /*PeriodicFlag=*/false, host::resolution};
        interpolation.Perform();
        return from_kernel(BRepBuilderAPI_MakeEdge{interpolation.Curve()}.Edge());
    });
}

double spine_length(const Shape& spine) {
    return in_kernel(cannot_sweep, [&] {
        return GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve{only_edge(spine)}, host::resolution);
    });
}

Transform spine_start(const Shape& spine) {
    return in_kernel(cannot_sweep, [&] {
        const BRepAdaptor_Curve curve{only_edge(spine)};
        const double start = curve.FirstParameter();
        return Transform::onto(from_kernel(curve.Value(start).XYZ()), from_kernel(curve.DN(start, 1).XYZ()), {});
    });
}

Shape sweep(const Shape& section, const Shape& spine) {
    return in_kernel(cannot_sweep, [&] {
        const TopoDS_Shape& face = section.data().shape;
        const BRepAdaptor_Curve curve{only_edge(spine)};
        const gp_Pnt start = curve.Value(curve.FirstParameter());
        if (curve.GetType() == GeomAbs_Line) {
            return from_kernel(BRepPrimAPI_MakePrism{face, gp_Vec{start, curve.Value(curve.LastParameter())}}.Shape());
        }
        if (bends_tighter_than(curve, reach(face, start))) {
            throw host::Error{"The path bends tighter than the profile allows."};
        }
        Shape solid = from_kernel(pipe(face, curve.Edge()));
        if (solid_count(solid) != 1) throw host::Error{std::string{cannot_sweep}};
        return solid;
    });
}

}  // namespace standin::geometry
