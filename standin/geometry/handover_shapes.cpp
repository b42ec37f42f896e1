// Shapes as a reader hands them to the host: tables of transformations, curves, surfaces and topology, each entry
// referring only to entries before it. The host builds the kernel's shapes from them itself, with the kernel's
// constructors, and only from what it has checked as those constructors require, since a reader that a file took over
// may write anything.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <BRep_Builder.hxx>
#include <BRep_Curve3D.hxx>
#include <BRep_CurveOn2Surfaces.hxx>
#include <BRep_CurveOnClosedSurface.hxx>
#include <BRep_CurveOnSurface.hxx>
#include <BRep_PointOnCurve.hxx>
#include <BRep_PointOnCurveOnSurface.hxx>
#include <BRep_PointOnSurface.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Datum3D.hxx>
#include <TopoDS.hxx>
#include <TopoDS_CompSolid.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include "standin/geometry/handover.hpp"

namespace standin::geometry {
namespace {

/// How deep a curve or surface may rest on others: an offset of a trimmed curve, say. The kernel's makes go no deeper.
constexpr int deepest_basis = 4;
/// How far a unit vector may be from one, or two axes of a frame from square, as the kernel keeps them.
constexpr double squareness = 1e-9;

// The numbers of these kinds are part of the written form, so their order must be the same for
// Writer and ShapeReading. The last entry is no kind but the number of them, 9, which bounds what
// the reading accepts. Curves in space and in a surface's parameters share the list.
enum class Curve : std::uint8_t { line, circle, ellipse, hyperbola, parabola, bezier, bspline, trimmed, offset, kinds };
// Written as one byte ahead of a surface's own values; kinds is 11 here and bounds the choice on
// reading.
enum class Surface : std::uint8_t {
    plane,
    cylinder,
    cone,
    sphere,
    torus,
    extrusion,
    revolution,
    bezier,
    bspline,
    trimmed,
    offset,
    kinds
};
// What an edge's entry in its list of curves is. Polygons have no number here, as Writer::edge
// drops them.
enum class OnEdge : std::uint8_t { curve, on_surface, on_closed_surface, on_two_surfaces, kinds };
// How a vertex is tied to geometry by a parameter: on a curve, on a curve in a surface's
// parameters, or on a surface.
enum class OnVertex : std::uint8_t { on_curve, on_curve_on_surface, on_surface, kinds };

// Ends the writing with a host::Error. It is the last branch for curves and surfaces of other
// classes, and for a face without a surface.
[[noreturn]] void cannot_hand_over() {
    throw host::Error{"It holds geometry of a kind that the host cannot take."};
}

// The kernel brings a parameter on a periodic curve or surface into its first period a period at a time, so that one
// far off takes without end. So each parameter on one must lie within a period of its bounds.
template <class Curve>
void require_within_a_period(const Curve& curve, double parameter) {
    // Curves without a period take the parameter as it is. A circle has bounds 0 and 2π and the
    // period 2π, so it accepts -2π to 4π.
    if (!curve->IsPeriodic()) return;
    Reading::require(parameter >= curve->FirstParameter() - curve->Period() &&
                     parameter <= curve->LastParameter() + curve->Period());
}

void require_within_a_period(const Handle(Geom_Surface) & surface, double u, double v) {
    // Bounds fills in u first, u last, v first, v last, in that order.
    double u_first = 0, u_last = 0, v_first = 0, v_last = 0;
    surface->Bounds(u_first, u_last, v_first, v_last);
    // The two directions are tested apart, since a surface may repeat in one of them. A cylinder
    // repeats in u alone, so its v is not limited here.
    if (surface->IsUPeriodic()) {
        Reading::require(u >= u_first - surface->UPeriod() && u <= u_last + surface->UPeriod());
    }
    if (surface->IsVPeriodic()) {
        Reading::require(v >= v_first - surface->VPeriod() && v <= v_last + surface->VPeriod());
    }
}

/// All that a curve on a periodic surface reaches, which lies within the box of its poles.
void require_within_a_period(const Handle(Geom2d_Curve) & curve, double first, double last,
                             const Handle(Geom_Surface) & surface) {
    // Without a period there is nothing to bring back by steps, so the box need not be worked out.
    if (!surface->IsUPeriodic() && !surface->IsVPeriodic()) return;
    Bnd_Box2d reach;
    BndLib_Add2dCurve::Add(curve, first, last, 0, reach);
    // A curve that runs to infinity leaves the box open on some side; such a box has no corners to
    // compare, so it is refused before Get is called.
    Reading::require(!reach.IsVoid() && !reach.IsOpenXmin() && !reach.IsOpenXmax() && !reach.IsOpenYmin() &&
                     !reach.IsOpenYmax());
    double u_min = 0, v_min = 0, u_max = 0, v_max = 0;
    reach.Get(u_min, v_min, u_max, v_max);
    // The low and the high corner are enough: u and v are tested separately against an interval,
    // so when both corners are inside, the whole box is.
    require_within_a_period(surface, u_min, v_min);
    require_within_a_period(surface, u_max, v_max);
}

// What a reader writes.

class Writer {
public:
    // Fills the five tables by walking the roots, then joins them with each table's size in front.
    // The order of the tables is the order in which ShapeReading::read takes them, and each may
    // refer to those written before it.
    std::string write(const std::vector<TopoDS_Shape>& roots) {
        // The roots' references are gathered apart, because writing them is what fills the tables,
        // yet they must stand after the tables.
        Records shapes;
        for (const TopoDS_Shape& root : roots) reference(shapes, root);
        Records whole;
        // Motions come first, as shapes and the curves on them refer to motions by number; both
        // kinds of curves and the surfaces follow, and shapes come last, since they refer to the
        // rest.
        whole.count(datums_.size());
        whole.bytes() += datum_records_.bytes();
        whole.count(curves2d_.size());
        whole.bytes() += curve2d_records_.bytes();
        whole.count(curves_.size());
        whole.bytes() += curve_records_.bytes();
        whole.count(surfaces_.size());
        whole.bytes() += surface_records_.bytes();
        whole.count(tshapes_.size());
        whole.bytes() += tshape_records_.bytes();
        whole.count(roots.size());
        whole.bytes() += shapes.bytes();
        return std::move(whole.bytes());
    }

private:
    using Table = std::unordered_map<const Standard_Transient*, std::size_t>;

    /// Its number in the table, written to `records` when it is new.
    template <class Entry, class Write>
    static std::size_t entry(Table& table, const Entry* key, const Write& write) {
        // Sharing is kept by address: two edges on the same curve object write it once and give
        // the same number, while equal but separate objects are written twice. The addresses stay
        // unique because the roots keep the objects alive during the writing.
        if (const auto known = table.find(key); known != table.end()) return known->second;
        write();
        // The number is the table's size before the insertion, so the first entry gets 0. It
        // matches the place in the records only if write adds one entry to them each time it is
        // called.
        return table.emplace(key, table.size()).first->second;
    }

    // Three numbers in the order x, y, z, which ShapeReading::xyz and direction take up again.
    static void xyz(Records& to, const gp_XYZ& v) {
        for (const double coordinate : {v.X(), v.Y(), v.Z()}) to.number(coordinate);
    }
    static void xy(Records& to, const gp_XY& v) {
        to.number(v.X());
        to.number(v.Y());
    }
    // A gp_Ax2 is right-handed by its nature, so the y direction is left out and no flag is
    // needed, unlike in the gp_Ax3 form below.
    static void frame(Records& to, const gp_Ax2& frame) {
        xyz(to, frame.Location().XYZ());
        xyz(to, frame.Direction().XYZ());
        xyz(to, frame.XDirection().XYZ());
    }
    /// Its main direction and x direction, and whether it is right-handed: its y direction follows from them.
    static void frame(Records& to, const gp_Ax3& frame) {
        xyz(to, frame.Location().XYZ());
        xyz(to, frame.Direction().XYZ());
        xyz(to, frame.XDirection().XYZ());
        to.number<std::uint8_t>(frame.Direct());
    }
    static void frame(Records& to, const gp_Ax22d& frame) {
        xy(to, frame.Location().XY());
        xy(to, frame.XDirection().XY());
        // The cross product of x and y is positive when y lies counterclockwise from x.
        // ShapeReading::frame2d hands this flag to the constructor as its sense.
        to.number<std::uint8_t>(frame.XDirection().Crossed(frame.YDirection()) > 0);
    }
    static void knots(Records& to, const TColStd_Array1OfReal& knots, const TColStd_Array1OfInteger& mults) {
        // One pair takes 12 bytes, 8 for the knot and 4 for its multiplicity, the size that
        // ShapeReading::knots names when it reads this count.
        to.count(static_cast<std::size_t>(knots.Length()));
        for (int i = knots.Lower(); i <= knots.Upper(); ++i) {
            to.number(knots(i));
            to.number<std::int32_t>(mults(i));
        }
    }
    static void point(Records& to, const gp_Pnt& p) { xyz(to, p.XYZ()); }
    static void point(Records& to, const gp_Pnt2d& p) { xy(to, p.XY()); }
    template <class Poles>
    static void poles(Records& to, const Poles& poles, const TColStd_Array1OfReal* weights) {
        to.count(static_cast<std::size_t>(poles.Length()));
        // The flag tells whether a weight follows each pole. A null pointer stands for a curve
        // without weights, and nothing is written in their place.
        to.number<std::uint8_t>(weights != nullptr);
        for (int i = poles.Lower(); i <= poles.Upper(); ++i) {
            point(to, poles(i));
            if (weights) to.number((*weights)(i));
        }
    }
    /// Row by row, a row for each u.
    static void grid(Records& to, const TColgp_Array2OfPnt& poles, const TColStd_Array2OfReal* weights) {
        // The sizes of the grid are not written here; the caller puts them just before, rows and
        // then columns.
        to.number<std::uint8_t>(weights != nullptr);
        for (int u = poles.LowerRow(); u <= poles.UpperRow(); ++u) {
            for (int v = poles.LowerCol(); v <= poles.UpperCol(); ++v) {
                point(to, poles(u, v));
                if (weights) to.number((*weights)(u, v));
            }
        }
    }

    // Writes one curve with its kind in front. A basis curve is written in place inside it rather
    // than as a table entry of its own.
    void curve(Records& to, const Handle(Geom_Curve) & curve);
    void curve2d(Records& to, const Handle(Geom2d_Curve) & curve);
    void surface(Records& to, const Handle(Geom_Surface) & surface);
    // Writes a placement as a chain of numbered motions with their powers.
    void location(Records& to, const TopLoc_Location& location);
    // Gives the curve's number, writing the curve into its table's records if it is new. The
    // records that hold the number are others, so the two do not mix.
    std::size_t curve_number(const Handle(Geom_Curve) & c) {
        return entry(curves_, c.get(), [&] { curve(curve_records_, c); });
    }
    std::size_t curve2d_number(const Handle(Geom2d_Curve) & c) {
        return entry(curves2d_, c.get(), [&] { curve2d(curve2d_records_, c); });
    }
    std::size_t surface_number(const Handle(Geom_Surface) & s) {
        return entry(surfaces_, s.get(), [&] { surface(surface_records_, s); });
    }
    void vertex(const TopoDS_Shape& shape);
    void edge(const TopoDS_Shape& shape);
    void face(const TopoDS_Shape& shape);
    // Gives the number of the shape's topology without its placement and orientation, which belong
    // to the reference.
    std::size_t tshape(const TopoDS_Shape& shape);
    // A reference is the number of the topology, one byte of orientation and the placement: 17
    // bytes or more, 8 + 1 + 8 for an empty chain. The call to tshape may add whole entries to
    // tshape_records_, so the reference itself must go to other records until they are done.
    void reference(Records& to, const TopoDS_Shape& shape) {
        to.count(tshape(shape));
        to.number<std::uint8_t>(shape.Orientation());
        location(to, shape.Location());
    }

    // Each table maps an object's address to its number, and the records of the same name hold the
    // entries in the order of those numbers. The pair must grow together.
    Table datums_, curves2d_, curves_, surfaces_, tshapes_;
    Records datum_records_, curve2d_records_, curve_records_, surface_records_, tshape_records_;
};

// Takes the chain apart from its first motion onward. The identity has no motions and is written
// as a count of zero.
void Writer::location(Records& to, const TopLoc_Location& location) {
    std::vector<std::pair<std::size_t, int>> items;
    // NextLocation drops the first motion, so the loop ends when the rest is the identity.
    for (TopLoc_Location rest = location; !rest.IsIdentity(); rest = rest.NextLocation()) {
        const Handle(TopLoc_Datum3D)& datum = rest.FirstDatum();
        items.emplace_back(entry(datums_, datum.get(),
                                 [&] {
                                     const gp_Trsf& motion = datum->Transformation();
                                     for (int row = 1; row <= 3; ++row) {
                                         for (int column = 1; column <= 4; ++column) {
                                             // Twelve numbers, row by row: the first three columns
                                             // are the linear part and the fourth is the shift.
                                             // Any scale is inside the linear part, where
                                             // ShapeReading::datum tests for it.
                                             datum_records_.number(motion.Value(row, column));
                                         }
                                     }
                                 }),
                           rest.FirstPower());
    }
    // The items are gathered first because the count must stand in front of them; new motions have
    // gone to datum_records_ meanwhile.
    to.count(items.size());
    for (const auto& [datum, power] : items) {
        to.count(datum);
        to.number<std::int32_t>(power);
    }
}

// Tries the classes in turn, as DownCast gives null for a curve of another class. The values
// follow the kind in the order in which ShapeReading::curve takes them, so a change to one branch
// needs the same change there.
void Writer::curve(Records& to, const Handle(Geom_Curve) & curve) {
    const auto kind = [&](Curve written) { to.number(static_cast<std::uint8_t>(written)); };
    if (const auto line = Handle(Geom_Line)::DownCast(curve)) {
        kind(Curve::line);
        xyz(to, line->Position().Location().XYZ());
        xyz(to, line->Position().Direction().XYZ());
    } else if (const auto circle = Handle(Geom_Circle)::DownCast(curve)) {
        kind(Curve::circle);
        frame(to, circle->Position());
        to.number(circle->Radius());
    } else if (const auto ellipse = Handle(Geom_Ellipse)::DownCast(curve)) {
        kind(Curve::ellipse);
        frame(to, ellipse->Position());
        to.number(ellipse->MajorRadius());
        to.number(ellipse->MinorRadius());
    } else if (const auto hyperbola = Handle(Geom_Hyperbola)::DownCast(curve)) {
        kind(Curve::hyperbola);
        frame(to, hyperbola->Position());
        to.number(hyperbola->MajorRadius());
        to.number(hyperbola->MinorRadius());
    } else if (const auto parabola = Handle(Geom_Parabola)::DownCast(curve)) {
        kind(Curve::parabola);
        frame(to, parabola->Position());
        to.number(parabola->Focal());
    } else if (const auto bezier = Handle(Geom_BezierCurve)::DownCast(curve)) {
        kind(Curve::bezier);
        // Weights is null for a curve that has none, and poles turns that into its flag.
        poles(to, bezier->Poles(), bezier->Weights());
    } else if (const auto spline = Handle(Geom_BSplineCurve)::DownCast(curve)) {
        kind(Curve::bspline);
        to.number<std::int32_t>(spline->Degree());
        to.number<std::uint8_t>(spline->IsPeriodic());
        // The poles come before the knots because the reading compares the knots' multiplicities
        // with the number of poles.
        poles(to, spline->Poles(), spline->Weights());
        knots(to, spline->Knots(), spline->Multiplicities());
    } else if (const auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) {
        kind(Curve::trimmed);
        // The parameter hides the method of the same name, hence the qualified call. The basis
        // goes in place, between the kind and the bounds, and may itself rest on another curve.
        Writer::curve(to, trimmed->BasisCurve());
        to.number(trimmed->FirstParameter());
        to.number(trimmed->LastParameter());
    } else if (const auto offset = Handle(Geom_OffsetCurve)::DownCast(curve)) {
        kind(Curve::offset);
        Writer::curve(to, offset->BasisCurve());
        to.number(offset->Offset());
        // An offset in space needs a direction to tell to which side it goes; the offset in two
        // dimensions below has none.
        xyz(to, offset->Direction().XYZ());
    } else {
        cannot_hand_over();
    }
}

// The counterpart of curve for curves in a surface's parameters, with the same kinds and points of
// two coordinates. ShapeReading::curve2d reads the same order.
void Writer::curve2d(Records& to, const Handle(Geom2d_Curve) & curve) {
    const auto kind = [&](Curve written) { to.number(static_cast<std::uint8_t>(written)); };
    if (const auto line = Handle(Geom2d_Line)::DownCast(curve)) {
        kind(Curve::line);
        xy(to, line->Position().Location().XY());
        xy(to, line->Position().Direction().XY());
    } else if (const auto circle = Handle(Geom2d_Circle)::DownCast(curve)) {
        kind(Curve::circle);
        frame(to, circle->Position());
        to.number(circle->Radius());
    } else if (const auto ellipse = Handle(Geom2d_Ellipse)::DownCast(curve)) {
        kind(Curve::ellipse);
        frame(to, ellipse->Position());
        to.number(ellipse->MajorRadius());
        to.number(ellipse->MinorRadius());
    } else if (const auto hyperbola = Handle(Geom2d_Hyperbola)::DownCast(curve)) {
        kind(Curve::hyperbola);
        frame(to, hyperbola->Position());
        to.number(hyperbola->MajorRadius());
        to.number(hyperbola->MinorRadius());
    } else if (const auto parabola = Handle(Geom2d_Parabola)::DownCast(curve)) {
        kind(Curve::parabola);
        frame(to, parabola->Position());
        to.number(parabola->Focal());
    } else if (const auto bezier = Handle(Geom2d_BezierCurve)::DownCast(curve)) {
        kind(Curve::bezier);
        poles(to, bezier->Poles(), bezier->Weights());
    } else if (const auto spline = Handle(Geom2d_BSplineCurve)::DownCast(curve)) {
        kind(Curve::bspline);
        to.number<std::int32_t>(spline->Degree());
        to.number<std::uint8_t>(spline->IsPeriodic());
        poles(to, spline->Poles(), spline->Weights());
        knots(to, spline->Knots(), spline->Multiplicities());
    } else if (const auto trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve)) {
        kind(Curve::trimmed);
        // The basis is written in place here too, so it gets no number in curves2d_.
        curve2d(to, trimmed->BasisCurve());
        to.number(trimmed->FirstParameter());
        to.number(trimmed->LastParameter());
    } else if (const auto offset = Handle(Geom2d_OffsetCurve)::DownCast(curve)) {
        kind(Curve::offset);
        curve2d(to, offset->BasisCurve());
        to.number(offset->Offset());
    } else {
        cannot_hand_over();
    }
}

// Writes the kind and then the values that ShapeReading::surface expects. Curves that a surface is
// swept from and surfaces that it rests on are written inside it.
void Writer::surface(Records& to, const Handle(Geom_Surface) & surface) {
    const auto kind = [&](Surface written) { to.number(static_cast<std::uint8_t>(written)); };
    if (const auto plane = Handle(Geom_Plane)::DownCast(surface)) {
        kind(Surface::plane);
        frame(to, plane->Position());
    } else if (const auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface)) {
        kind(Surface::cylinder);
        frame(to, cylinder->Position());
        to.number(cylinder->Radius());
    } else if (const auto cone = Handle(Geom_ConicalSurface)::DownCast(surface)) {
        kind(Surface::cone);
        frame(to, cone->Position());
        // The radius at the reference plane comes before the angle, though the kernel's
        // constructor takes them the other way round.
        to.number(cone->RefRadius());
        to.number(cone->SemiAngle());
    } else if (const auto sphere = Handle(Geom_SphericalSurface)::DownCast(surface)) {
        kind(Surface::sphere);
        frame(to, sphere->Position());
        to.number(sphere->Radius());
    } else if (const auto torus = Handle(Geom_ToroidalSurface)::DownCast(surface)) {
        kind(Surface::torus);
        frame(to, torus->Position());
        to.number(torus->MajorRadius());
        to.number(torus->MinorRadius());
    } else if (const auto extrusion = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface)) {
        kind(Surface::extrusion);
        // The swept curve is not looked up in curves_, so a curve that an edge uses as well is
        // written again here.
        curve(to, extrusion->BasisCurve());
        xyz(to, extrusion->Direction().XYZ());
    } else if (const auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(surface)) {
        kind(Surface::revolution);
        curve(to, revolution->BasisCurve());
        xyz(to, revolution->Location().XYZ());
        xyz(to, revolution->Direction().XYZ());
    } else if (const auto bezier = Handle(Geom_BezierSurface)::DownCast(surface)) {
        kind(Surface::bezier);
        // The rows are the poles along u and the columns those along v, and their counts stand
        // before the grid's flag for weights.
        to.count(static_cast<std::size_t>(bezier->NbUPoles()));
        to.count(static_cast<std::size_t>(bezier->NbVPoles()));
        grid(to, bezier->Poles(), bezier->Weights());
    } else if (const auto spline = Handle(Geom_BSplineSurface)::DownCast(surface)) {
        kind(Surface::bspline);
        to.number<std::int32_t>(spline->UDegree());
        to.number<std::int32_t>(spline->VDegree());
        to.number<std::uint8_t>(spline->IsUPeriodic());
        to.number<std::uint8_t>(spline->IsVPeriodic());
        to.count(static_cast<std::size_t>(spline->NbUPoles()));
        to.count(static_cast<std::size_t>(spline->NbVPoles()));
        grid(to, spline->Poles(), spline->Weights());
        // The knots along u come first, then those along v, both after the grid.
        knots(to, spline->UKnots(), spline->UMultiplicities());
        knots(to, spline->VKnots(), spline->VMultiplicities());
    } else if (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
        kind(Surface::trimmed);
        Writer::surface(to, trimmed->BasisSurface());
        std::array<double, 4> bounds{};
        // Gives u first, u last, v first, v last, and the reading passes them to the constructor
        // in that order.
        trimmed->Bounds(bounds[0], bounds[1], bounds[2], bounds[3]);
        for (const double bound : bounds) to.number(bound);
    } else if (const auto offset = Handle(Geom_OffsetSurface)::DownCast(surface)) {
        kind(Surface::offset);
        Writer::surface(to, offset->BasisSurface());
        to.number(offset->Offset());
    } else {
        cannot_hand_over();
    }
}

// Writes the point, the tolerance and then the ties to curves and surfaces. It fills
// tshape_records_ directly, which works because tshape has finished the entries of other shapes by
// then.
void Writer::vertex(const TopoDS_Shape& shape) {
    const auto& vertex = static_cast<const BRep_TVertex&>(*shape.TShape());
    Records& to = tshape_records_;
    xyz(to, vertex.Pnt().XYZ());
    to.number(vertex.Tolerance());
    to.count(static_cast<std::size_t>(vertex.Points().Size()));
    for (const Handle(BRep_PointRepresentation) & point : vertex.Points()) {
        if (point->IsPointOnCurve()) {
            to.number(static_cast<std::uint8_t>(OnVertex::on_curve));
            to.count(curve_number(point->Curve()));
        } else if (point->IsPointOnCurveOnSurface()) {
            to.number(static_cast<std::uint8_t>(OnVertex::on_curve_on_surface));
            to.count(curve2d_number(point->PCurve()));
            to.count(surface_number(point->Surface()));
        } else {
            to.number(static_cast<std::uint8_t>(OnVertex::on_surface));
            to.count(surface_number(point->Surface()));
            // For a point on a surface Parameter2 is v, and the common line below adds u, so v
            // stands before u here and is read so.
            to.number(point->Parameter2());
        }
        // Common to the three kinds: the parameter on the curve, or u on a surface, and then the
        // placement of the geometry.
        to.number(point->Parameter());
        location(to, point->Location());
    }
}

// Writes the tolerance, three flags and the list of curves. Curves and surfaces go in by number,
// so that those shared by neighbouring edges and faces stay shared.
void Writer::edge(const TopoDS_Shape& shape) {
    const auto& edge = static_cast<const BRep_TEdge&>(*shape.TShape());
    Records& to = tshape_records_;
    to.number(edge.Tolerance());
    to.number<std::uint8_t>(edge.SameParameter());
    to.number<std::uint8_t>(edge.SameRange());
    to.number<std::uint8_t>(edge.Degenerated());
    std::vector<Handle(BRep_CurveRepresentation)> kept;
    // Polygons are left out: the host meshes its shapes itself.
    for (const Handle(BRep_CurveRepresentation) & curve : edge.Curves()) {
        if (curve->IsCurve3D() || curve->IsCurveOnSurface() || curve->IsRegularity()) kept.push_back(curve);
    }
    // The count is of the kept entries, not of the edge's full list, or the reading would expect
    // entries for the polygons.
    to.count(kept.size());
    for (const Handle(BRep_CurveRepresentation) & curve : kept) {
        // A curve on a closed surface tells its regularity too, but it is no curve on two surfaces.
        if (curve->IsRegularity() && !curve->IsCurveOnSurface()) {
            to.number(static_cast<std::uint8_t>(OnEdge::on_two_surfaces));
            to.count(surface_number(curve->Surface()));
            to.count(surface_number(curve->Surface2()));
            location(to, curve->Location());
            location(to, curve->Location2());
            to.number<std::uint8_t>(curve->Continuity());
            // A regularity between two surfaces has no range of parameters, so it must skip the
            // end of the loop and the cast below.
            continue;
        }
        // The kinds that are left, a 3D curve and a curve on one surface or on a closed one,
        // derive from BRep_GCurve, which holds the range.
        const auto& ranged = static_cast<const BRep_GCurve&>(*curve);
        if (curve->IsCurve3D()) {
            to.number(static_cast<std::uint8_t>(OnEdge::curve));
            // The number is moved up by one to leave 0 for an entry without a curve, as a
            // degenerated edge may have: curve 0 is written as 1, curve 4 as 5.
            to.count(curve->Curve3D().IsNull() ? 0 : 1 + curve_number(curve->Curve3D()));
        } else if (curve->IsCurveOnClosedSurface()) {
            to.number(static_cast<std::uint8_t>(OnEdge::on_closed_surface));
            to.count(curve2d_number(curve->PCurve()));
            to.count(curve2d_number(curve->PCurve2()));
            to.count(surface_number(curve->Surface()));
            to.number<std::uint8_t>(curve->Continuity());
        } else {
            to.number(static_cast<std::uint8_t>(OnEdge::on_surface));
            to.count(curve2d_number(curve->PCurve()));
            to.count(surface_number(curve->Surface()));
        }
        location(to, curve->Location());
        to.number(ranged.First());
        to.number(ranged.Last());
    }
}

void Writer::face(const TopoDS_Shape& shape) {
    const auto& face = static_cast<const BRep_TFace&>(*shape.TShape());
    // The surface is written by number and there is no number for a missing one, so a face that
    // has just a mesh is refused.
    if (face.Surface().IsNull()) cannot_hand_over();
    Records& to = tshape_records_;
    to.count(surface_number(face.Surface()));
    location(to, face.Location());
    to.number(face.Tolerance());
    // The face's mesh is not written; its wires follow as parts, from tshape.
    to.number<std::uint8_t>(face.NaturalRestriction());
}

// Writes the topology once, however often and wherever it is placed, and returns its number. An
// entry is the kind, the flags, the values of a vertex, edge or face, and the references to its
// parts.
std::size_t Writer::tshape(const TopoDS_Shape& shape) {
    if (const auto known = tshapes_.find(shape.TShape().get()); known != tshapes_.end()) return known->second;
    // Its sub-shapes come first, so that each entry refers only to those before it.
    Records children;
    std::size_t count = 0;
    // Without cumulation the iterator gives the parts as the topology holds them, free of the
    // placement and orientation of the shape at hand. The entry is then right for other uses of
    // the same topology.
    for (TopoDS_Iterator child{shape, /*cumOri=*/false, /*cumLoc=*/false}; child.More(); child.Next(), ++count) {
        // References go to a record of their own, as this call may write the entries of the parts
        // into tshape_records_ and this shape's entry has not begun yet.
        reference(children, child.Value());
    }
    const TopoDS_TShape& tshape = *shape.TShape();
    tshape_records_.number<std::uint8_t>(shape.ShapeType());
    // One bit for each flag: 1 checked, 2 orientable, 4 closed, 8 infinite, 16 convex. A shape
    // that is checked, orientable and closed gives 7. The reading takes the bits apart in the same
    // way.
    tshape_records_.number<std::uint8_t>(tshape.Checked() | tshape.Orientable() << 1U | tshape.Closed() << 2U |
                                         tshape.Infinite() << 3U | tshape.Convex() << 4U);
    switch (shape.ShapeType()) {
        case TopAbs_VERTEX:
            vertex(shape);
            break;
        case TopAbs_EDGE:
            edge(shape);
            break;
        case TopAbs_FACE:
            face(shape);
            break;
        default:
            // Wires, shells, solids and compounds have no geometry of their own, so their flags
            // and parts say it all.
            break;
    }
    // The parts come after the geometry, since the reading makes the bare shape first and then
    // adds the parts to it.
    tshape_records_.count(count);
    tshape_records_.bytes() += children.bytes();
    // The table's size is taken now, after the parts have been numbered, and not at the start;
    // otherwise the number would differ from the entry's place in the records.
    return tshapes_.emplace(shape.TShape().get(), tshapes_.size()).first->second;
}

// What the host reads.

/// The kernel's sizes of poles and degrees.
constexpr int highest_degree = 25;
/// Locations are short chains of motions: what the kernel makes of one placement inside another.
constexpr std::size_t longest_chain = 100;
// A shape that holds another several times holds all of its parts as often: what the kernel walks grows with the
// product of those counts, which a few bytes can make endless. A part of ten thousand solids unfolds to some millions.
constexpr std::uint64_t most_unfolded = std::uint64_t{50'000'000};
// The kernel follows a shape's nesting by recursion; a part's own nesting is some ten levels.
constexpr int deepest_shape = 100;
// Bounds the power of a motion in a chain, in both directions.
constexpr int highest_power = 100;

// Reads what Writer wrote, table by table. A reference is looked up among the entries read so far,
// so a shape cannot contain itself and what it refers to is complete. Values are checked before
// the kernel's constructors see them, and a condition that fails goes to Reading::require.
class ShapeReading {
public:
    explicit ShapeReading(Reading& from) : from_{from} {}

    std::vector<TopoDS_Shape> read() {
        // The numbers given to count are the bytes that the shortest entry takes: 96 for the
        // twelve numbers of a motion.
        for (std::size_t n = from_.count(12 * sizeof(double)); n > 0; --n) datums_.push_back(datum());
        for (std::size_t n = from_.count(1); n > 0; --n) curves2d_.push_back(curve2d(0));
        for (std::size_t n = from_.count(1); n > 0; --n) curves_.push_back(curve(0));
        for (std::size_t n = from_.count(1); n > 0; --n) surfaces_.push_back(surface(0));
        // The shortest shape has a kind, its flags and a count of no parts: 1 + 1 + 8 bytes.
        // tshape adds to unfolded_ and depth_ itself, and the entry is added here, so the three
        // stay in step.
        for (std::size_t n = from_.count(1 + 1 + 8); n > 0; --n) tshapes_.push_back(tshape());
        std::vector<TopoDS_Shape> roots(from_.count(8 + 1 + 8));
        std::uint64_t unfolded = 0;
        for (TopoDS_Shape& root : roots) {
            root = reference();
            // The unfolded sizes of the roots are added up, so many roots that share one large
            // part are held to the same limit as one root that holds it many times. The sum is
            // tested after each root and cannot overflow.
            unfolded += unfolded_[last_reference_];
            require(unfolded <= most_unfolded);
        }
        return roots;
    }

private:
    static void require(bool condition) { Reading::require(condition); }

    // For radii and the like, where zero would make the geometry collapse.
    double positive() {
        const double value = from_.size();
        require(value > 0);
        return value;
    }
    // Like positive, but zero is allowed. The cone's radius is read with it too, as a cone may
    // have its apex in its reference plane.
    double tolerance() {
        const double value = from_.size();
        require(value >= 0);
        return value;
    }
    double weight() {
        const double value = positive();
        // The kernel divides by weights; with this lower limit the division cannot enlarge a value
        // by more than the factor largest_size.
        require(value >= 1 / largest_size);
        return value;
    }
    int degree() {
        const auto value = from_.number<std::int32_t>();
        // Both ends are included, so a degree is 1 to 25. The limit also keeps the sums of degrees
        // and multiplicities in knots small.
        require(value >= 1 && value <= highest_degree);
        return value;
    }
    gp_XYZ xyz() {
        // Read one by one into variables, so that the order of reading is plain to see.
        const double x = from_.size();
        const double y = from_.size();
        return {x, y, from_.size()};
    }
    gp_XY xy() {
        const double x = from_.size();
        return {x, from_.size()};
    }
    gp_Dir direction() {
        // The braces matter: they make the language evaluate the three reads from left to right,
        // which parentheses would leave open.
        const gp_XYZ v{from_.real(), from_.real(), from_.real()};
        // Tested before the conversion to gp_Dir, which normalizes and cannot take a vector of no
        // length. A length of 1.0000000005 passes and one of 1.00000001 does not; a value that is
        // not a number fails the comparison.
        require(std::abs(v.Modulus() - 1) <= squareness);
        return v;
    }
    gp_Dir2d direction2d() {
        const gp_XY v{from_.real(), from_.real()};
        require(std::abs(v.Modulus() - 1) <= squareness);
        return v;
    }
    gp_Ax2 frame() {
        const gp_Pnt origin{xyz()};
        const gp_Dir z = direction();
        const gp_Dir x = direction();
        // The constructor works out the x direction from both and fails if they are parallel.
        // Being square to each other rules that out and keeps x as it was written.
        require(std::abs(z.Dot(x)) <= squareness);
        return {origin, z, x};
    }
    gp_Ax3 frame3() {
        const gp_Ax2 axes = frame();
        gp_Ax3 result{axes.Location(), axes.Direction(), axes.XDirection()};
        // The frame is built right-handed; a flag of false turns the y direction round, which
        // gives back a left-handed one.
        if (!from_.flag()) result.YReverse();
        return result;
    }
    gp_Ax22d frame2d() {
        const gp_Pnt2d origin{xy()};
        const gp_Dir2d x = direction2d();
        // The flag is the sense of the frame: true puts y counterclockwise from x.
        return {origin, x, from_.flag()};
    }
    /// A rigid motion, which may mirror.
    Handle(TopLoc_Datum3D) datum() {
        std::array<double, 12> v{};
        for (double& value : v) value = from_.size();
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // The dot product of columns a and b of the linear part, whose rows start at 0, 4
                // and 8. It must be 1 for a column with itself and 0 for two different ones. A
                // scale of 2 gives 4 and is refused, while a mirror passes, as the products do not
                // show its sign.
                const double dot = v[a] * v[b] + v[4 + a] * v[4 + b] + v[8 + a] * v[8 + b];
                require(std::abs(dot - (a == b ? 1 : 0)) <= squareness);
            }
        }
        gp_Trsf motion;
        // The values go in row by row, as Writer::location wrote them, with the shift at 3, 7 and
        // 11.
        motion.SetValues(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
        return new TopLoc_Datum3D{motion};
    }
    TopLoc_Location location() {
        // An item takes 12 bytes, 8 for the motion's number and 4 for its power.
        std::vector<std::pair<std::size_t, int>> items(from_.count(12));
        require(items.size() <= longest_chain);
        for (auto& [datum, power] : items) {
            datum = from_.index(datums_.size());
            power = from_.number<std::int32_t>();
            // A power of zero would be no motion at all, so it is refused along with those beyond
            // the limit.
            require(power != 0 && power >= -highest_power && power <= highest_power);
        }
        // The chain's first motion is applied first, and it is the first item.
        TopLoc_Location result;
        // Multiplying from the left puts the new motion behind those already there: items A and
        // then B give B * A. An empty list leaves the identity.
        for (const auto& [datum, power] : items) result = TopLoc_Location{datums_[datum]}.Powered(power) * result;
        return result;
    }

    // Distinct knots and how often each counts, in two arrays of the same length that start at 1,
    // as the kernel's constructors take them.
    struct Knots {
        TColStd_Array1OfReal values;
        TColStd_Array1OfInteger multiplicities;
    };
    Knots knots(int degree, bool periodic, int poles);
    template <class Point>
    struct Poles {
        NCollection_Array1<Point> points;
        // Empty for a curve without weights, which is then built by the constructor that takes
        // none.
        std::optional<TColStd_Array1OfReal> weights;
    };
    /// Of the kernel's least number for a curve up to the most that its degrees allow.
    template <class Point>
    Poles<Point> poles(int least, int most);
    // The depth is 0 for an entry of a table and one more for each basis inside it. The recursion
    // ends at deepest_basis, however the values go on.
    Handle(Geom_Curve) curve(int depth);
    Handle(Geom2d_Curve) curve2d(int depth);
    Handle(Geom_Surface) surface(int depth);
    Handle(Geom_Surface) spline_surface(bool bezier);

    // The three lookups below hand out the entry itself, not a copy of the geometry, so what was
    // shared when it was written is shared again.
    Handle(Geom_Curve) curve_at() { return curves_[from_.index(curves_.size())]; }
    Handle(Geom2d_Curve) curve2d_at() { return curves2d_[from_.index(curves2d_.size())]; }
    Handle(Geom_Surface) surface_at() { return surfaces_[from_.index(surfaces_.size())]; }
    // GeomAbs_CN is the last of the seven continuities, 0 to 6, so adding one gives the number of
    // choices.
    GeomAbs_Shape continuity() { return static_cast<GeomAbs_Shape>(from_.choice(GeomAbs_CN + 1)); }

    TopoDS_Shape vertex();
    TopoDS_Shape edge();
    TopoDS_Shape face();
    TopoDS_Shape made(TopAbs_ShapeEnum kind);
    TopoDS_Shape tshape();
    static void require_consistent_edge(const TopoDS_Shape& edge);
    static void require_curves_on_face(const TopoDS_Shape& face);
    // Leaves the number of the entry in last_reference_, where read and tshape look up its
    // unfolded size and depth. They must do so before the next reference is read.
    TopoDS_Shape reference() {
        last_reference_ = from_.index(tshapes_.size());
        const TopoDS_Shape& shape = tshapes_[last_reference_];
        // The four orientations are numbered 0 to 3, ending with TopAbs_EXTERNAL.
        const auto orientation = static_cast<TopAbs_Orientation>(from_.choice(TopAbs_EXTERNAL + 1));
        // Located and Oriented give a new shape on the same topology, so the entry in the table
        // stays without a placement for the next reference.
        return shape.Located(location()).Oriented(orientation);
    }

    Reading& from_;
    std::vector<Handle(TopLoc_Datum3D)> datums_;
    std::vector<Handle(Geom2d_Curve)> curves2d_;
    std::vector<Handle(Geom_Curve)> curves_;
    std::vector<Handle(Geom_Surface)> surfaces_;
    std::vector<TopoDS_Shape> tshapes_;
    /// For each of them: how many shapes the kernel meets as it walks it, itself included, and how deep it nests.
    std::vector<std::uint64_t> unfolded_;
    // Runs alongside tshapes_ as well: a vertex has depth 1, and an edge with vertices has 2.
    std::vector<int> depth_;
    // Set by reference, and of meaning only right after it.
    std::size_t last_reference_ = 0;
};

// Reads the knots and makes sure that they fit the degree and the number of poles as the B-spline
// constructors demand. The poles must therefore have been read before.
ShapeReading::Knots ShapeReading::knots(int degree, bool periodic, int poles) {
    const auto count = static_cast<int>(from_.count(sizeof(double) + sizeof(std::int32_t)));
    // A first and a last knot are the least that bound a range.
    require(count >= 2);
    Knots result{TColStd_Array1OfReal{1, count}, TColStd_Array1OfInteger{1, count}};
    // The poles that the multiplicities ask for, as the kernel counts them.
    int asked = periodic ? 0 : -degree - 1;
    // For a curve that is not periodic, the multiplicities less the degree less one make the
    // poles: a cubic with two knots of multiplicity 4 asks for 4 + 4 - 4 = 4.
    for (int i = 1; i <= count; ++i) {
        const double knot = from_.size();
        const auto multiplicity = from_.number<std::int32_t>();
        const bool end = i == 1 || i == count;
        // Inside, a knot may count up to the degree. At the ends of a curve that is not periodic
        // it may count once more, which makes the curve start and end at its outer poles.
        require(multiplicity >= 1 && multiplicity <= degree + (end && !periodic ? 1 : 0));
        if (i > 1) {
            const double previous = std::abs(result.values(i - 1));
            // Knots must rise by more than the gap between neighbouring doubles at the size of the
            // previous one. After 1.0 that gap is about 2.2e-16, so the very next double is still
            // refused.
            require(knot - result.values(i - 1) > std::nextafter(previous, largest_size) - previous);
        }
        result.values(i) = knot;
        result.multiplicities(i) = multiplicity;
        // The last knot of a periodic curve is the first one again, a period later, so it is not
        // counted: a periodic cubic with five knots of multiplicity 1 asks for 4 poles.
        if (!periodic || i < count) asked += multiplicity;
    }
    // As first and last knot are the same place on a periodic curve, they must count equally.
    require(!periodic || result.multiplicities(1) == result.multiplicities(count));
    // Too few or too many poles for the knots would make the constructor fail, so they must agree
    // exactly.
    require(asked == poles);
    return result;
}

// Reads poles in space or in two dimensions, chosen by the type of point, with a weight after each
// one if the flag says so.
template <class Point>
ShapeReading::Poles<Point> ShapeReading::poles(int least, int most) {
    constexpr bool in_space = std::is_same_v<Point, gp_Pnt>;
    // A pole takes 24 bytes in space and 16 in two dimensions; weights come on top and are not
    // counted in this least size.
    const auto count = static_cast<int>(from_.count((in_space ? 3 : 2) * sizeof(double)));
    require(count >= least && count <= most);
    Poles<Point> result{NCollection_Array1<Point>{1, count}, {}};
    // Makes room for as many weights as there are poles, numbered from 1 like them.
    if (from_.flag()) result.weights.emplace(1, count);
    for (int i = 1; i <= count; ++i) {
        if constexpr (in_space) {
            result.points(i) = xyz();
        } else {
            result.points(i) = xy();
        }
        if (result.weights) (*result.weights)(i) = weight();
    }
    return result;
}

// Reads one curve, with the branches in step with Writer::curve. Values that the constructors take
// in another order, or that are compared first, are read into variables; the rest are read inside
// braces, which keep the order from left to right.
Handle(Geom_Curve) ShapeReading::curve(int depth) {
    require(depth <= deepest_basis);
    switch (static_cast<Curve>(from_.choice(static_cast<std::uint8_t>(Curve::kinds)))) {
        case Curve::line: {
            const gp_Pnt origin{xyz()};
            return new Geom_Line{origin, direction()};
        }
        case Curve::circle: {
            const gp_Ax2 axes = frame();
            return new Geom_Circle{axes, positive()};
        }
        case Curve::ellipse: {
            const gp_Ax2 axes = frame();
            const double major = positive();
            const double minor = positive();
            // The kernel demands that the major radius of an ellipse be no smaller than the minor
            // one; equal ones are fine. A hyperbola has no such rule.
            require(minor <= major);
            return new Geom_Ellipse{axes, major, minor};
        }
        case Curve::hyperbola: {
            const gp_Ax2 axes = frame();
            const double major = positive();
            return new Geom_Hyperbola{axes, major, positive()};
        }
        case Curve::parabola: {
            const gp_Ax2 axes = frame();
            return new Geom_Parabola{axes, positive()};
        }
        case Curve::bezier: {
            // A Bézier curve has one pole more than its degree, so at most 26, and a straight one
            // has 2.
            const Poles<gp_Pnt> bezier = poles<gp_Pnt>(2, highest_degree + 1);
            if (bezier.weights) return new Geom_BezierCurve{bezier.points, *bezier.weights};
            return new Geom_BezierCurve{bezier.points};
        }
        case Curve::bspline: {
            const int degree = this->degree();
            const bool periodic = from_.flag();
            const Poles<gp_Pnt> spline = poles<gp_Pnt>(2, std::numeric_limits<int>::max());
            // The number of poles read just before is what the multiplicities are held against.
            const Knots knots = this->knots(degree, periodic, spline.points.Length());
            if (!spline.weights) {
                return new Geom_BSplineCurve{spline.points, knots.values, knots.multiplicities, degree, periodic};
            }
            return new Geom_BSplineCurve{spline.points,        *spline.weights, knots.values,
                                         knots.multiplicities, degree,          periodic};
        }
        case Curve::trimmed: {
            const Handle(Geom_Curve) basis = curve(depth + 1);
            const double first = from_.size();
            const double last = from_.size();
            // Equal bounds are refused as well, since a trimmed curve needs some length.
            require(first < last);
            // Tested before the constructor runs. The basis must be complete by then, as its
            // period sets the limit.
            require_within_a_period(basis, first);
            require_within_a_period(basis, last);
            // With the adjustment off, the bounds are kept as written instead of being moved into
            // the basis curve's first period, and other entries that use parameters of this curve
            // still fit.
            return new Geom_TrimmedCurve{basis, first, last, /*Sense=*/true, /*theAdjustPeriodic=*/false};
        }
        case Curve::offset: {
            const Handle(Geom_Curve) basis = curve(depth + 1);
            // Read first, as the offset stands before the direction.
            const double offset = from_.size();
            return new Geom_OffsetCurve{basis, offset, direction()};
        }
        case Curve::kinds:
            break;
    }
    // Reached for a number that is no kind. The function has no value to return here, so it relies
    // on refuse not coming back.
    Reading::refuse();
}

// Follows Writer::curve2d in the way that curve follows Writer::curve, with frames of two
// directions and an explicit sense.
Handle(Geom2d_Curve) ShapeReading::curve2d(int depth) {
    require(depth <= deepest_basis);
    switch (static_cast<Curve>(from_.choice(static_cast<std::uint8_t>(Curve::kinds)))) {
        case Curve::line: {
            const gp_Pnt2d origin{xy()};
            return new Geom2d_Line{origin, direction2d()};
        }
        case Curve::circle: {
            const gp_Ax22d axes = frame2d();
            return new Geom2d_Circle{axes, positive()};
        }
        case Curve::ellipse: {
            const gp_Ax22d axes = frame2d();
            const double major = positive();
            const double minor = positive();
            require(minor <= major);
            return new Geom2d_Ellipse{axes, major, minor};
        }
        case Curve::hyperbola: {
            const gp_Ax22d axes = frame2d();
            const double major = positive();
            return new Geom2d_Hyperbola{axes, major, positive()};
        }
        case Curve::parabola: {
            const gp_Ax22d axes = frame2d();
            return new Geom2d_Parabola{axes, positive()};
        }
        case Curve::bezier: {
            // The same limit as in space: at most 26 poles.
            const Poles<gp_Pnt2d> bezier = poles<gp_Pnt2d>(2, highest_degree + 1);
            if (bezier.weights) return new Geom2d_BezierCurve{bezier.points, *bezier.weights};
            return new Geom2d_BezierCurve{bezier.points};
        }
        case Curve::bspline: {
            const int degree = this->degree();
            const bool periodic = from_.flag();
            const Poles<gp_Pnt2d> spline = poles<gp_Pnt2d>(2, std::numeric_limits<int>::max());
            const Knots knots = this->knots(degree, periodic, spline.points.Length());
            if (!spline.weights) {
                return new Geom2d_BSplineCurve{spline.points, knots.values, knots.multiplicities, degree, periodic};
            }
            return new Geom2d_BSplineCurve{spline.points,        *spline.weights, knots.values,
                                           knots.multiplicities, degree,          periodic};
        }
        case Curve::trimmed: {
            const Handle(Geom2d_Curve) basis = curve2d(depth + 1);
            const double first = from_.size();
            const double last = from_.size();
            require(first < last);
            // The same test as for curves in space; the template takes handles of either sort.
            require_within_a_period(basis, first);
            require_within_a_period(basis, last);
            return new Geom2d_TrimmedCurve{basis, first, last, /*Sense=*/true, /*theAdjustPeriodic=*/false};
        }
        case Curve::offset: {
            const Handle(Geom2d_Curve) basis = curve2d(depth + 1);
            return new Geom2d_OffsetCurve{basis, from_.size()};
        }
        case Curve::kinds:
            break;
    }
    Reading::refuse();
}

/// A grid of poles, a row for each u, of a Bézier surface or, with its degrees before and its knots after, a
/// B-spline's.
Handle(Geom_Surface) ShapeReading::spline_surface(bool bezier) {
    // A Bézier surface has its degrees from its number of poles, so nothing is written for them
    // and 0 stands in; the value is not used on that path.
    const int u_degree = bezier ? 0 : degree();
    const int v_degree = bezier ? 0 : degree();
    const bool u_periodic = !bezier && from_.flag();
    const bool v_periodic = !bezier && from_.flag();
    const auto rows = static_cast<int>(from_.count(3 * sizeof(double)));
    // A column needs a pole in each row, so its least size grows with the rows: with 10 rows it is
    // 240 bytes. The number of poles is thus measured against both counts together before the grid
    // is made. The max keeps the size above zero when there are no rows.
    const auto columns = static_cast<int>(from_.count(3 * sizeof(double) * std::max(rows, 1)));
    // For a B-spline the number of poles is limited by its knots instead, which are checked below.
    const int most = bezier ? highest_degree + 1 : std::numeric_limits<int>::max();
    require(rows >= 2 && columns >= 2 && rows <= most && columns <= most);
    TColgp_Array2OfPnt points{1, rows, 1, columns};
    std::optional<TColStd_Array2OfReal> weights;
    // The flag stands between the sizes and the first pole, as Writer::grid writes it.
    if (from_.flag()) weights.emplace(1, rows, 1, columns);
    // Row by row, in the order of Writer::grid; swapping the loops would transpose the surface.
    for (int u = 1; u <= rows; ++u) {
        for (int v = 1; v <= columns; ++v) {
            points(u, v) = xyz();
            if (weights) (*weights)(u, v) = weight();
        }
    }
    if (bezier) {
        if (weights) return new Geom_BezierSurface{points, *weights};
        return new Geom_BezierSurface{points};
    }
    // The rows belong to u and the columns to v, so each direction's knots are held against its
    // own number of poles.
    const Knots u = knots(u_degree, u_periodic, rows);
    const Knots v = knots(v_degree, v_periodic, columns);
    if (!weights) {
        return new Geom_BSplineSurface{points,   u.values, v.values,   u.multiplicities, v.multiplicities,
                                       u_degree, v_degree, u_periodic, v_periodic};
    }
    return new Geom_BSplineSurface{points,           *weights, u.values, v.values,   u.multiplicities,
                                   v.multiplicities, u_degree, v_degree, u_periodic, v_periodic};
}

// Reads one surface in step with Writer::surface. The depth is handed on to the curves inside it,
// so a surface of revolution on an offset of a trimmed curve counts its levels through.
Handle(Geom_Surface) ShapeReading::surface(int depth) {
    require(depth <= deepest_basis);
    switch (static_cast<Surface>(from_.choice(static_cast<std::uint8_t>(Surface::kinds)))) {
        case Surface::plane:
            return new Geom_Plane{frame3()};
        case Surface::cylinder: {
            const gp_Ax3 axes = frame3();
            return new Geom_CylindricalSurface{axes, positive()};
        }
        case Surface::cone: {
            const gp_Ax3 axes = frame3();
            const double radius = tolerance();
            const double angle = from_.real();
            // At an angle of zero the cone would be a cylinder, and at a right angle a plane, and
            // the kernel takes neither. A negative angle is a cone that narrows along its axis.
            require(std::abs(angle) > squareness && std::abs(angle) < std::numbers::pi / 2 - squareness);
            // Read with the radius first, but handed over with the angle first.
            return new Geom_ConicalSurface{axes, angle, radius};
        }
        case Surface::sphere: {
            const gp_Ax3 axes = frame3();
            return new Geom_SphericalSurface{axes, positive()};
        }
        case Surface::torus: {
            const gp_Ax3 axes = frame3();
            const double major = positive();
            // The minor radius may exceed the major one, as a torus that crosses itself is still a
            // surface to the kernel.
            return new Geom_ToroidalSurface{axes, major, positive()};
        }
        case Surface::extrusion: {
            const Handle(Geom_Curve) basis = curve(depth + 1);
            return new Geom_SurfaceOfLinearExtrusion{basis, direction()};
        }
        case Surface::revolution: {
            const Handle(Geom_Curve) basis = curve(depth + 1);
            const gp_Pnt origin{xyz()};
            // The nested braces read the direction after the origin, and the two make the axis of
            // revolution.
            return new Geom_SurfaceOfRevolution{basis, gp_Ax1{origin, direction()}};
        }
        case Surface::bezier:
            return spline_surface(true);
        case Surface::bspline:
            return spline_surface(false);
        case Surface::trimmed: {
            const Handle(Geom_Surface) basis = surface(depth + 1);
            std::array<double, 4> bounds{};
            for (double& bound : bounds) bound = from_.size();
            // Both ranges must have some width, u in the first pair and v in the second.
            require(bounds[0] < bounds[1] && bounds[2] < bounds[3]);
            // The corner of the first bounds and the corner of the last bounds cover both
            // directions.
            require_within_a_period(basis, bounds[0], bounds[2]);
            require_within_a_period(basis, bounds[1], bounds[3]);
            return new Geom_RectangularTrimmedSurface{basis, bounds[0], bounds[1], bounds[2], bounds[3]};
        }
        case Surface::offset: {
            const Handle(Geom_Surface) basis = surface(depth + 1);
            return new Geom_OffsetSurface{basis, from_.size()};
        }
        case Surface::kinds:
            break;
    }
    // As for curves: no value is returned past this point.
    Reading::refuse();
}

// Reads a vertex in step with Writer::vertex: the point, the tolerance, and then its ties to
// curves and surfaces in the tables.
TopoDS_Shape ShapeReading::vertex() {
    const gp_Pnt point{xyz()};
    TopoDS_Vertex result;
    const double tolerance = this->tolerance();
    BRep_Builder{}.MakeVertex(result, point, tolerance);
    auto& vertex = static_cast<BRep_TVertex&>(*result.TShape());
    // Set on the vertex itself, so that the value that was read stands whatever the builder made
    // of it.
    vertex.Tolerance(tolerance);
    // The shortest tie is the one on a curve: 1 for the kind, 8 for the curve's number, 8 for the
    // parameter and 8 for an empty placement, 25 bytes.
    for (std::size_t n = from_.count(1 + 8 + 8 + 8); n > 0; --n) {
        Handle(BRep_PointRepresentation) point_on;
        switch (static_cast<OnVertex>(from_.choice(static_cast<std::uint8_t>(OnVertex::kinds)))) {
            case OnVertex::on_curve: {
                const Handle(Geom_Curve) curve = curve_at();
                const double parameter = from_.size();
                require_within_a_period(curve, parameter);
                point_on = new BRep_PointOnCurve{parameter, curve, location()};
                break;
            }
            case OnVertex::on_curve_on_surface: {
                const Handle(Geom2d_Curve) curve = curve2d_at();
                const Handle(Geom_Surface) surface = surface_at();
                const double parameter = from_.size();
                require_within_a_period(curve, parameter);
                // With the same parameter at both ends, the box shrinks to the curve's single
                // point there, whose u and v are then held against the surface's periods.
                require_within_a_period(curve, parameter, parameter, surface);
                point_on = new BRep_PointOnCurveOnSurface{parameter, curve, surface, location()};
                break;
            }
            // What is left is a point on a surface, since the choice accepts no more than the
            // three kinds.
            default: {
                const Handle(Geom_Surface) surface = surface_at();
                // v stands before u in the record, while the constructor takes u first.
                const double v = from_.size();
                const double u = from_.size();
                require_within_a_period(surface, u, v);
                point_on = new BRep_PointOnSurface{u, v, surface, location()};
            }
        }
        vertex.ChangePoints().Append(point_on);
    }
    return result;
}

// Reads an edge in step with Writer::edge, without its vertices, which tshape adds. Whether its
// curves agree with each other is tested there as well, once the vertices are in place.
TopoDS_Shape ShapeReading::edge() {
    TopoDS_Edge result;
    BRep_Builder{}.MakeEdge(result);
    auto& edge = static_cast<BRep_TEdge&>(*result.TShape());
    edge.Tolerance(tolerance());
    edge.SameParameter(from_.flag());
    edge.SameRange(from_.flag());
    edge.Degenerated(from_.flag());
    for (std::size_t n = from_.count(1 + 8 + 8 + 8); n > 0; --n) {
        Handle(BRep_GCurve) ranged;
        switch (static_cast<OnEdge>(from_.choice(static_cast<std::uint8_t>(OnEdge::kinds)))) {
            case OnEdge::on_two_surfaces: {
                const Handle(Geom_Surface) first = surface_at();
                const Handle(Geom_Surface) second = surface_at();
                const TopLoc_Location first_location = location();
                const TopLoc_Location second_location = location();
                edge.ChangeCurves().Append(
                    new BRep_CurveOn2Surfaces{first, second, first_location, second_location, continuity()});
                // Has no range to read, so it goes straight to the next entry, as the writing
                // does.
                continue;
            }
            case OnEdge::curve: {
                // One choice more than there are curves: 0 means no curve, and 1 is the first one
                // in the table.
                const std::size_t curve = from_.index(curves_.size() + 1);
                ranged = new BRep_Curve3D{curve == 0 ? Handle(Geom_Curve){} : curves_[curve - 1], location()};
                break;
            }
            case OnEdge::on_closed_surface: {
                const Handle(Geom2d_Curve) first = curve2d_at();
                const Handle(Geom2d_Curve) second = curve2d_at();
                const Handle(Geom_Surface) surface = surface_at();
                // Stands before the placement in the record, so it is read into a variable ahead
                // of the constructor's call.
                const GeomAbs_Shape continuity = this->continuity();
                ranged = new BRep_CurveOnClosedSurface{first, second, surface, location(), continuity};
                break;
            }
            default: {
                const Handle(Geom2d_Curve) curve = curve2d_at();
                const Handle(Geom_Surface) surface = surface_at();
                ranged = new BRep_CurveOnSurface{curve, surface, location()};
            }
        }
        const double first = from_.size();
        const double last = from_.size();
        // An empty or backward range is refused, as the samples taken along the edge later need
        // one that runs forward.
        require(first < last);
        if (ranged->IsCurve3D()) {
            // An entry without a 3D curve still carries a range, but there is no curve to test it
            // against.
            if (!ranged->Curve3D().IsNull()) {
                require_within_a_period(ranged->Curve3D(), first);
                require_within_a_period(ranged->Curve3D(), last);
            }
        } else {
            // A curve on a closed surface has one curve for each side of the seam, and both are
            // tested.
            std::vector<Handle(Geom2d_Curve)> curves{ranged->PCurve()};
            if (ranged->IsCurveOnClosedSurface()) curves.push_back(ranged->PCurve2());
            for (const Handle(Geom2d_Curve) & curve : curves) {
                require_within_a_period(curve, first);
                require_within_a_period(curve, last);
                // The ends lying within a period of the curve say nothing about the surface: the
                // curve may lead far off in u and v between them, so its whole reach is tested
                // too.
                require_within_a_period(curve, first, last, ranged->Surface());
            }
        }
        // Set after the tests, as the kernel evaluates a curve on a surface at its ends when it
        // gets the range.
        ranged->SetRange(first, last);
        edge.ChangeCurves().Append(ranged);
    }
    return result;
}

// Reads a face in step with Writer::face. The wires are added later, by tshape.
TopoDS_Shape ShapeReading::face() {
    const Handle(Geom_Surface) surface = surface_at();
    // Read into variables, because the order in which a call's arguments are evaluated is open;
    // the tolerance is then the one read left inside the call.
    const TopLoc_Location placed = location();
    TopoDS_Face result;
    BRep_Builder{}.MakeFace(result, surface, placed, tolerance());
    BRep_Builder{}.NaturalRestriction(result, from_.flag());
    return result;
}

/// Which kinds of shape each kind may hold, as the kernel's algorithms expect to find them.
bool may_hold(TopAbs_ShapeEnum whole, TopAbs_ShapeEnum part) {
    switch (whole) {
        case TopAbs_COMPOUND:
            // A compound may hold further compounds, so the nesting is limited by deepest_shape
            // and not by this table.
            return true;
        case TopAbs_COMPSOLID:
            return part == TopAbs_SOLID;
        case TopAbs_SOLID:
            return part == TopAbs_SHELL;
        case TopAbs_SHELL:
            return part == TopAbs_FACE;
        case TopAbs_FACE:
            return part == TopAbs_WIRE;
        case TopAbs_WIRE:
            return part == TopAbs_EDGE;
        case TopAbs_EDGE:
            return part == TopAbs_VERTEX;
        // A vertex holds nothing.
        default:
            return false;
    }
}

// Makes the shape without its parts. A vertex, an edge or a face reads its geometry on the way;
// the other kinds start empty and read nothing.
TopoDS_Shape ShapeReading::made(TopAbs_ShapeEnum kind) {
    const BRep_Builder build;
    switch (kind) {
        case TopAbs_VERTEX:
            return vertex();
        case TopAbs_EDGE:
            return edge();
        case TopAbs_FACE:
            return face();
        case TopAbs_WIRE: {
            TopoDS_Wire wire;
            build.MakeWire(wire);
            return wire;
        }
        case TopAbs_SHELL: {
            TopoDS_Shell shell;
            build.MakeShell(shell);
            return shell;
        }
        case TopAbs_SOLID: {
            TopoDS_Solid solid;
            build.MakeSolid(solid);
            return solid;
        }
        case TopAbs_COMPSOLID: {
            TopoDS_CompSolid solids;
            build.MakeCompSolid(solids);
            return solids;
        }
        // What remains is a compound, because tshape accepts no number from TopAbs_SHAPE on.
        default: {
            TopoDS_Compound compound;
            build.MakeCompound(compound);
            return compound;
        }
    }
}

/// Where a curve of an edge puts the point of that parameter, in the edge's own space; the second of two on a closed
/// surface when asked.
gp_Pnt point_of(const BRep_GCurve& curve, double parameter, bool second = false) {
    // A 3D curve must be there when the entry is of that kind; require_consistent_edge leaves out
    // those without one before it calls this.
    gp_Pnt point;
    if (curve.IsCurve3D()) {
        point = curve.Curve3D()->Value(parameter);
    } else {
        // Goes through the surface: the 2D curve gives u and v, and the surface gives the point
        // for them.
        const gp_Pnt2d uv = (second ? curve.PCurve2() : curve.PCurve())->Value(parameter);
        point = curve.Surface()->Value(uv.X(), uv.Y());
    }
    // Curve and surface are held in their own space, and the entry's placement brings the point
    // into the edge's.
    return point.Transformed(curve.Location().Transformation());
}

// The kernel's algorithms take it for granted that an edge's curves lie where it says: a mesh that follows a curve on a
// surface that parts from its edge can run into the far distance, or never end. So each curve of an edge must run
// along its 3D curve at the same parameters, or at its vertex where it has none, and its ends must lie at its vertices,
// within its tolerances, as the kernel's check finds them in each shape that it passes.
void ShapeReading::require_consistent_edge(const TopoDS_Shape& edge) {
    const auto& tedge = static_cast<const BRep_TEdge&>(*edge.TShape());
    // The comparison below takes the same parameter on each curve, which means something only if
    // the edge claims that its curves share range and parameters.
    require(tedge.SameParameter() && tedge.SameRange());
    std::optional<gp_Pnt> start, end;
    double vertex_tolerance = 0;
    // Without cumulation the vertices stay in the edge's own space, where point_of puts its points
    // too.
    for (TopoDS_Iterator vertex{edge, /*cumOri=*/false, /*cumLoc=*/false}; vertex.More(); vertex.Next()) {
        const auto& tvertex = static_cast<const BRep_TVertex&>(*vertex.Value().TShape());
        const gp_Pnt point = tvertex.Pnt().Transformed(vertex.Value().Location().Transformation());
        // The forward vertex is the start and the reversed one the end. Vertices of other
        // orientations lie inside the edge and just add their tolerance.
        if (vertex.Value().Orientation() == TopAbs_FORWARD) start = point;
        if (vertex.Value().Orientation() == TopAbs_REVERSED) end = point;
        vertex_tolerance = std::max(vertex_tolerance, tvertex.Tolerance());
    }
    std::vector<const BRep_GCurve*> curves;
    const BRep_GCurve* along = nullptr;
    for (const Handle(BRep_CurveRepresentation) & representation : tedge.Curves()) {
        const auto* curve = dynamic_cast<const BRep_GCurve*>(representation.get());
        // Passes over regularities, which are no BRep_GCurve and make the cast give null, and 3D
        // entries without a curve.
        if (!curve || (curve->IsCurve3D() && curve->Curve3D().IsNull())) continue;
        curves.push_back(curve);
        // The first 3D curve is the measure for the others.
        if (curve->IsCurve3D() && !along) along = curve;
    }
    // An edge without curves has nothing to compare, so it passes.
    if (curves.empty()) return;
    const double first = curves.front()->First();
    const double last = curves.front()->Last();
    // Without a 3D curve the edge is taken to stay at one point, as at the pole of a sphere, and
    // its forward vertex must be there to give that point.
    require(along || start);
    constexpr int samples = 8;
    std::array<gp_Pnt, samples + 1> expected;
    double extent = 0;
    for (int sample = 0; sample <= samples; ++sample) {
        // Nine points, with both ends among them: a range from 0 to 4 is sampled at 0, 0.5 and so
        // on up to 4.
        expected[sample] = along ? point_of(*along, first + (last - first) * sample / samples) : *start;
        // The farthest that a sample lies from the first one, as a cheap measure of the edge's
        // size. It also works for a closed edge, whose ends coincide.
        extent = std::max(extent, expected[sample].Distance(expected[0]));
    }
    // Twice the tolerances, as the kernel's check allows some more than they say, and a little for curves that were
    // fitted to each other, of which the kernel's check passes some that part by far more than their tolerances.
    const double close = 2 * (tedge.Tolerance() + vertex_tolerance) + 1e-3 + 1e-5 * extent;
    // With tolerances of 1e-7 for edge and vertices and an extent of 100, the limit is 4e-7 + 1e-3
    // + 1e-3, about 0.002.
    for (int sample = 0; sample <= samples; ++sample) {
        const double parameter = first + (last - first) * sample / samples;
        for (const BRep_GCurve* curve : curves) {
            // The range must be exactly that of the first curve, with no tolerance, or equal
            // parameters would not mean equal places.
            require(curve->First() == first && curve->Last() == last);
            require(point_of(*curve, parameter).Distance(expected[sample]) <= close);
            if (curve->IsCurveOnClosedSurface()) {
                // The curve for the other side of the seam must run along the same line in space.
                require(point_of(*curve, parameter, true).Distance(expected[sample]) <= close);
            }
        }
    }
    // A missing vertex is allowed, as an edge may be open-ended. For an edge that stays at its
    // start, the first test holds by itself and the second asks the end vertex to be there too.
    require(!start || expected.front().Distance(*start) <= close);
    require(!end || expected.back().Distance(*end) <= close);
}

/// Every edge of a face has its curve on the face's surface, which the kernel looks up without asking.
void ShapeReading::require_curves_on_face(const TopoDS_Shape& face) {
    // Walks the edges of all the face's wires, so it must run after the wires are added.
    for (TopExp_Explorer edge{face, TopAbs_EDGE}; edge.More(); edge.Next()) {
        double first = 0;
        double last = 0;
        // On a plane the kernel works the curve out from the edge's 3D curve when none is stored,
        // so such an edge passes without an entry for this face.
        require(!BRep_Tool::CurveOnSurface(TopoDS::Edge(edge.Current()), TopoDS::Face(face), first, last).IsNull());
    }
}

// Reads one shape: kind, flags, geometry, then its parts, adding them one at a time. It relies on
// the parts being earlier entries, and its limits build on the sizes and depths noted for those.
TopoDS_Shape ShapeReading::tshape() {
    // Accepts 0 to 7, from compound to vertex; TopAbs_SHAPE itself, which is no kind of shape, is
    // the limit.
    const auto kind = static_cast<TopAbs_ShapeEnum>(from_.choice(TopAbs_SHAPE));
    // Five flags make 32 combinations, 0 to 31.
    const std::uint8_t flags = from_.choice(1U << 5U);
    TopoDS_Shape result = made(kind);
    // An edge has one end of each orientation at most; others lie inside it.
    int forward_ends = 0;
    int reversed_ends = 0;
    std::uint64_t unfolded = 1;
    int depth = 1;
    for (std::size_t n = from_.count(8 + 1 + 8); n > 0; --n) {
        const TopoDS_Shape part = reference();
        require(may_hold(kind, part.ShapeType()));
        // Adds the part's size each time it occurs: a compound that holds a solid of 50 shapes
        // three times counts 1 + 3 * 50 = 151. The test right after each addition keeps the sum
        // far from overflowing.
        unfolded += unfolded_[last_reference_];
        require(unfolded <= most_unfolded);
        // One level more than the deepest part: a vertex is 1, an edge 2, a wire 3, a face 4, a
        // shell 5 and a solid 6.
        depth = std::max(depth, depth_[last_reference_] + 1);
        require(depth <= deepest_shape);
        forward_ends += part.Orientation() == TopAbs_FORWARD ? 1 : 0;
        reversed_ends += part.Orientation() == TopAbs_REVERSED ? 1 : 0;
        // Holds for edges alone; other shapes may have many forward and reversed parts.
        require(kind != TopAbs_EDGE || (forward_ends <= 1 && reversed_ends <= 1));
        BRep_Builder{}.Add(result, part);
    }
    // Both tests need the finished shape: the edge its vertices, the face its wires and their
    // edges.
    if (kind == TopAbs_EDGE) require_consistent_edge(result);
    if (kind == TopAbs_FACE) require_curves_on_face(result);
    TopoDS_TShape& made = *result.TShape();
    // The flags are set last, because adding a part marks the shape as modified, which clears the
    // checked flag.
    made.Checked((flags & 1U) != 0);
    made.Orientable((flags & 2U) != 0);
    made.Closed((flags & 4U) != 0);
    made.Infinite((flags & 8U) != 0);
    made.Convex((flags & 16U) != 0);
    // Noted once the shape has passed. The caller then adds the shape to tshapes_, so its number
    // fits all three lists.
    unfolded_.push_back(unfolded);
    depth_.push_back(depth);
    return result;
}

}  // namespace

// A new Writer for each call, so numbers start at 0 again and nothing is shared between two texts.
std::string write_shapes(const std::vector<TopoDS_Shape>& shapes) {
    return Writer{}.write(shapes);
}

// The tables live as long as this call; the shapes that are returned hold on to the geometry that
// they use.
std::vector<TopoDS_Shape> read_shapes(Reading& from) {
    return ShapeReading{from}.read();
}

}  // namespace standin::geometry
