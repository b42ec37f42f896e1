/*
 * Times two dialogs, typed into a host, against the same geometry worked out by direct kernel
 * calls. For the coil, coil_turn() lays the centre line, bare_coil() sweeps and stacks it through
 * sewn(), and time_coil() types the command. For the boiler, classify_tubes() repeats the point
 * tests alone. A further benchmark sets the coil dialog against itself at two sizes.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "bench/support.hpp"

namespace {

using std::numbers::pi;

// Each call has a host of its own, and the box is made before the clock starts, so a repeated run
// never finds an earlier coil in the model.
double time_coil(int turns) {
    bench::Host host;
    host.type(R"((make-box "/box" 0,0,0 200,100,150 :round 20))");
    return bench::seconds([&] {
        host.type(R"(orv_pipe_around_box :climbdir 0,0,1 :rectpart "/box" :turns )" + std::to_string(turns) +
                  " :startpnt 100,0,30 :fback_dist1 10 ok");
    });
}

/// The centre line of one turn of that coil as the dialog lays it, and the stretch back over the start face that it
/// leaves out: the pipe's end face is offset across that.
struct TurnPath {
    TopoDS_Wire laid;
    gp_Vec closing;
};

TurnPath coil_turn() {
    // One turn climbs 20 over the straights, 80 + 60 + 160 + 60 + 80 = 440, and four quarter
    // circles of radius 20, 40 pi in all. The slope is then about 0.0354.
    constexpr double slope = 20 / (440 + 40 * pi);
    const gp_XY centres[] = {{180, 20}, {180, 80}, {20, 80}, {20, 20}};
    BRepBuilderAPI_MakeWire path;
    gp_Pnt reached{100, -10, 30};
    for (int corner = 0; corner < 4; ++corner) {
        // Point i of 0 to 4 on the quarter circle round a corner: corner 0 runs from (180, -10) to
        // (210, 20). The arc has radius 30, but it climbs as a quarter of radius 20 would, about
        // 1.11, to agree with the length in the slope.
        const auto on_arc = [&](int i, double z) {
            const double angle = (corner - 1 + i / 4.0) * pi / 2;
            const gp_XY point = centres[corner] + gp_XY{std::cos(angle), std::sin(angle)} * 30;
            return gp_Pnt{point.X(), point.Y(), z + slope * 10 * pi * i / 4};
        };
        // The arc's start is taken at the height already reached, so the distance is level: the
        // first straight is 80 long and climbs from 30 to about 32.83.
        const double z = reached.Z() + slope * reached.Distance(on_arc(0, reached.Z()));
        const Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt{1, 5};
        for (int i = 0; i < 5; ++i) points->SetValue(i + 1, on_arc(i, z));
        // The arc takes over the direction of the straight, climb included. Turning it about the
        // vertical keeps the climb, so the next straight also follows without a kink.
        const gp_Vec tangent = gp_Vec{reached, points->First()}.Normalized();
        GeomAPI_Interpolate arc{points, false, 1e-6};
        arc.Load(tangent, tangent.Rotated(gp::OZ(), pi / 2), false);
        arc.Perform();
        path.Add(BRepBuilderAPI_MakeEdge{reached, points->First()}.Edge());
        path.Add(BRepBuilderAPI_MakeEdge{arc.Curve()}.Edge());
        reached = points->Last();
    }
    // The last arc ends at (20, -10), 80 short of the start and about 2.83 below the next turn, so
    // the closing vector is about (80, 0, 2.83).
    return {path.Wire(), gp_Vec{reached, gp_Pnt{100, -10, 50}}};
}

/// Sews the faces of the pieces into one solid, leaving out those of the faces given (each as a piece and a face).
TopoDS_Shape sewn(const std::vector<TopoDS_Shape>& pieces, const std::vector<std::pair<int, TopoDS_Shape>>& dropped,
                  BRepBuilderAPI_Sewing& sewing) {
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        for (TopExp_Explorer faces{pieces[piece], TopAbs_FACE}; faces.More(); faces.Next()) {
            // IsPartner() ignores location, so a face of one copy matches that face in every copy;
            // the piece's number tells them apart.
            const auto is_dropped = [&](const auto& drop) {
                return drop.first == static_cast<int>(piece) && faces.Current().IsPartner(drop.second);
            };
            if (std::ranges::none_of(dropped, is_dropped)) sewing.Add(faces.Current());
        }
    }
    // The caller owns the sewing, since it may need Modified() afterwards to find what became of a
    // face.
    sewing.Perform();
    if (sewing.NbFreeEdges() > 0) throw std::runtime_error{"The bare coil is not closed."};
    return BRepBuilderAPI_MakeSolid{TopoDS::Shell(sewing.SewedShape())}.Solid();
}

double volume_of(const TopoDS_Shape& shape) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties, 1e-6);
    return properties.Mass();
}

/// What the dialog asks of the kernel, called directly: one turn swept, its end face offset across the gap and
/// joined, its copies moved up, the end faces at which the turns meet dropped and the rest sewn into one solid.
double bare_coil(int turns) {
    // The axis is the direction of the first straight, 80 along and 2.8285 up, so the section
    // stands square to the path. It is also that of the closing stretch, which lets the next
    // turn's start face meet this one's end.
    const gp_Circ circle{gp_Ax2{{100, -10, 30}, {80, 0, 2.8285}}, 10};
    const TopoDS_Face section =
        BRepBuilderAPI_MakeFace{BRepBuilderAPI_MakeWire{BRepBuilderAPI_MakeEdge{circle}.Edge()}.Wire()};
    const TurnPath path = coil_turn();
    TopoDS_Shape turn;
    TopoDS_Shape coil;
    const double time = bench::seconds([&] {
        BRepOffsetAPI_MakePipe pipe{path.laid, section, GeomFill_IsDiscreteTrihedron};
        BRepPrimAPI_MakePrism offset{pipe.LastShape(), path.closing, /*Copy=*/true};
        BRepBuilderAPI_Sewing closing{1e-3};
        // The pipe's last face and the prism's first lie on each other and would be a wall inside
        // the turn, so both are left out.
        turn = sewn({pipe.Shape(), offset.Shape()}, {{0, pipe.LastShape()}, {1, offset.FirstShape()}}, closing);
        // Sewing may replace faces, so the end faces are looked up as they now are in the sewn
        // turn; the old ones might match nothing in the copies.
        const TopoDS_Shape start = closing.Modified(pipe.FirstShape());
        const TopoDS_Shape end = closing.Modified(offset.LastShape());
        std::vector<TopoDS_Shape> copies;
        std::vector<std::pair<int, TopoDS_Shape>> meeting;
        for (int copy = 0; copy < turns; ++copy) {
            gp_Trsf up;
            up.SetTranslation({0, 0, 20.0 * copy});
            copies.push_back(turn.Moved(up));
            // The first copy keeps its start face and the last its end face, which close the coil.
            // For 20 turns 38 faces are dropped, for one turn none.
            if (copy > 0) meeting.emplace_back(copy, start);
            if (copy < turns - 1) meeting.emplace_back(copy, end);
        }
        BRepBuilderAPI_Sewing sewing{1e-3};
        coil = sewn(copies, meeting, sewing);
    });
    // Checked outside the timing: the dropped faces enclose no volume of their own, so the coil
    // must hold as much as its turns together, to one part in 10,000.
    if (std::abs(volume_of(coil) - turns * volume_of(turn)) > 1e-4 * volume_of(coil)) {
        throw std::runtime_error{"The bare coil has the wrong volume."};
    }
    return time;
}

void coil_of_20_turns_against_the_bare_calls(benchmark::State& state) {
    const double direct = bench::best_of(3, [] { return bare_coil(20); });
    bench::report(state, bench::best_of(3, [] { return time_coil(20); }), direct, 1.3);
}
CONDUVA_BENCHMARK(coil_of_20_turns_against_the_bare_calls);

// Time that grows in step with the turns would give a ratio of 5.
void coil_of_100_turns_against_20(benchmark::State& state) {
    const double many = bench::best_of(3, [] { return time_coil(100); });
    bench::report(state, many, bench::best_of(3, [] { return time_coil(20); }), 5.5);
}
CONDUVA_BENCHMARK(coil_of_100_turns_against_20);

/// The points that the boiler tests in a round shell of this radius, with its default numbers.
int classify_tubes(double radius) {
    const TopoDS_Wire outline = BRepBuilderAPI_MakeWire{BRepBuilderAPI_MakeEdge{gp_Circ{gp::XOY(), radius}}.Edge()};
    const BRepTopAdaptor_FClass2d shell{BRepBuilderAPI_MakeFace{gp_Pln{}, outline}.Face(), 1e-6};
    // A point on the outline counts as inside. The default plane is XY, so the face's parameters
    // are plain x and y.
    const auto inside = [&](double x, double y) { return shell.Perform({x, y}) != TopAbs_OUT; };
    const double first = -radius - 50;
    // For radius 1705 the grid starts at -1755 and has 3510 / 30 = 117 rows and columns, 13,689
    // places to test.
    const int count = static_cast<int>(std::ceil(-2 * first / 30));
    int tubes = 0;
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < count; ++column) {
            // Odd rows are shifted by 20, which staggers the tubes.
            const double x = first - 20 * (row % 2) + 30 * column;
            const double y = first + 30 * row;
            // A tube counts if its centre and four points 10 away are inside; the chain stops at
            // the first point outside, so places off the shell cost fewer tests.
            tubes += inside(x, y) && inside(x + 10, y) && inside(x - 10, y) && inside(x, y - 10) && inside(x, y + 10);
        }
    }
    return tubes;
}

void grid_of_10000_tubes_against_classifying(benchmark::State& state) {
    constexpr int radius = 1705;
    bench::Host host;
    host.type(R"((make-profile "/shell" :radius )" + std::to_string(radius) + ")");
    const double through_dialog = bench::best_of(
        5, [&] { return bench::seconds([&] { host.type(R"(orv-boiler :profwp "/shell" :next ok)"); }); });
    int tubes = 0;
    // The count leaves the lambda and is reported below, so the classifying cannot be optimised
    // away.
    const double direct = bench::best_of(5, [&] { return bench::seconds([&] { tubes = classify_tubes(radius); }); });
    bench::report(state, through_dialog, direct, 3);
    state.counters["tubes"] = tubes;
}
CONDUVA_BENCHMARK(grid_of_10000_tubes_against_classifying);

}  // namespace
