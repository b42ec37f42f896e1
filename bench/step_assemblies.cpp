#include <algorithm>
#include <cmath>
#include <string>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include "bench/fresh_process.hpp"
#include "bench/support.hpp"
#include "host/files.hpp"
#include "standin/geometry/kernel.hpp"
#include "standin/geometry/package.hpp"
#include "standin/model/edits.hpp"
#include "standin/system/files.hpp"

// A STEP assembly of many copies of one part is read either by the kernel's transfer of the whole file or by the host
// reading its structure and giving the kernel the file without it, whichever the file's size against its instances
// says is quicker. The read on the road chosen is timed against the quicker of the two in the same run.
namespace {

/// A plate with that many holes in a square grid: a part of many faces, some 85 entities of STEP a hole.
TopoDS_Shape holed_plate(int holes) {
    const int side = 1 + static_cast<int>(std::sqrt(holes));
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox{gp_Pnt{0, 0, 0}, gp_Pnt{20.0 * side, 20.0 * side, 10}}.Shape();
    TopoDS_Compound drills;
    BRep_Builder builder;
    builder.MakeCompound(drills);
    for (int i = 0; i < holes; ++i) {
        const gp_Pnt centre{10.0 + 20 * (i % side), 10.0 + 20 * (i / side), -1};
        builder.Add(drills, BRepPrimAPI_MakeCylinder{gp_Ax2{centre, gp::DZ()}, 5, 12}.Shape());
    }
    return BRepAlgoAPI_Cut{plate, drills}.Shape();
}

/// The file of an assembly of `count` instances of the plate, as the host writes it.
std::string plates_step(bench::Host& host, int holes, int count) {
    const standin::geometry::Shape plate = standin::geometry::from_kernel(holed_plate(holes));
    standin::Model::command("plates", [&](standin::Model& model) {
        const host::Object assembly = standin::add_object(model, {.name = "part"}, {standin::AssemblyBody{}});
        const standin::Id part = standin::add_contents(model, {standin::PartBody{plate}});
        for (int i = 0; i < count; ++i) {
            standin::add_instance(model, {.owner = assembly}, part,
                                  standin::Transform{.origin = {1000.0 * (i % 100), 1000.0 * (i / 100), 0}});
        }
    });
    const std::string file = oli::sd_inq_temp_dir() + "/plates.step";
    host.type(R"((save-package "/part" ")" + file + R"(") (delete-object "/part"))");
    return standin::read_bytes(file);
}

using standin::geometry::StepStructure;

double read_time(const std::string& step, StepStructure structure) {
    return bench::best_of(3, [&] { return bench::seconds([&] { standin::geometry::read_package(step, structure); }); });
}

/// The read on the road chosen, then on each road alone.
template <int holes, int count>
bench::Measurement plates_read() {
    bench::Host host;
    const std::string step = plates_step(host, holes, count);
    return {read_time(step, StepStructure::quicker), read_time(step, StepStructure::by_the_kernel),
            read_time(step, StepStructure::apart)};
}

template <int holes, int count>
void plates_read_on_the_quicker_road(benchmark::State& state) {
    const bench::Measurement times = bench::in_fresh_process(plates_read<holes, count>);
    bench::report(state, times[0], std::min(times[1], times[2]), 1.15);
    state.counters["kernel_ms"] = times[1] * 1000;
    state.counters["apart_ms"] = times[2] * 1000;
}

// Parts of about 1,050, 2,900 and 34,000 entities of STEP, each at instances that the kernel's transfer reads quicker
// and that the host reads quicker apart.
#define CONDUVA_PLATES(holes, count)                                  \
    BENCHMARK_TEMPLATE(plates_read_on_the_quicker_road, holes, count) \
        ->Iterations(1)                                               \
        ->UseManualTime()                                             \
        ->Unit(benchmark::kMillisecond)
CONDUVA_PLATES(8, 64);
CONDUVA_PLATES(8, 512);
CONDUVA_PLATES(30, 128);
CONDUVA_PLATES(30, 1024);
CONDUVA_PLATES(400, 256);
CONDUVA_PLATES(400, 2048);

}  // namespace
