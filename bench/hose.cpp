/*
 * Times moving a fitting with a hose attached, through the dialog, against a direct kernel sweep
 * of the hose that results. The numbers in bare_sweep() follow from those typed in the benchmark,
 * so the two must change together.
 */
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>

#include "bench/support.hpp"

namespace {

/// The hose that the dialog builds below.
void bare_sweep() {
    // The hose starts at (20, 0, 0) on the fitting, and the move by (-30, 80, 30) takes that end
    // here; the other end stays.
    const gp_Pnt port{-10, 80, 30};
    const gp_Pnt kept{220, 0, 0};
    // Both inner poles lie a third of the distance from their ends along X, about 81.8 of 245.4,
    // so the hose leaves and arrives along X.
    const gp_Vec leg{port.Distance(kept) / 3, 0, 0};
    const gp_Pnt poles[]{port, port.Translated(leg), kept.Translated(-leg), kept};
    // The array wraps the four poles in place, numbered 1 to 4, so they must lie next to each
    // other in this order.
    const Handle(Geom_Curve) curve = new Geom_BezierCurve{TColgp_Array1OfPnt{poles[0], 1, 4}};
    // Both edges lie on the same curve and meet at its middle, (105, 40, 15).
    const TopoDS_Wire spine = BRepBuilderAPI_MakeWire{BRepBuilderAPI_MakeEdge{curve, 0, 0.5}.Edge(),
                                                      BRepBuilderAPI_MakeEdge{curve, 0.5, 1}.Edge()};
    const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge{gp_Circ{gp_Ax2{port, gp::DX()}, 10}};
    const TopoDS_Face section = BRepBuilderAPI_MakeFace{BRepBuilderAPI_MakeWire{circle}.Wire()};
    // Using the result keeps the compiler from dropping the sweep.
    benchmark::DoNotOptimize(BRepOffsetAPI_MakePipe{spine, section, GeomFill_IsDiscreteTrihedron}.Shape().IsNull());
}

void reroute_against_bare_sweep(benchmark::State& state) {
    bench::Host host;
    host.type(R"((make-box "/fitting" 0,-10,-10 20,10,10) (make-tube "/hose" '(20,0,0 220,0,0) :outer 20)
                 (attach "/hose" "CV_FLEX_PIPE" "DO" 20) cv_move_fitting)");
    // The fitting and hose are named before the clock starts, so only the move itself is timed.
    const double through_dialog = bench::best_of(10, [&] {
        host.type(R"(:undonow :apart "/fitting" :connected_hose "/hose")");
        return bench::seconds([&] { host.type(":repos_it :translate -30,80,30"); });
    });
    bench::report(state, through_dialog, bench::best_of(10, [] { return bench::seconds(bare_sweep); }), 3);
}
CONDUVA_BENCHMARK(reroute_against_bare_sweep);

}  // namespace
