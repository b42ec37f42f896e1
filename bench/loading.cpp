#include <cstdlib>
#include <sstream>
#include <string>

#include <BRepBndLib.hxx>
#include <BinXCAFDrivers.hxx>
#include <Bnd_Box.hxx>
#include <STEPControl_Reader.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>

#include "bench/fresh_process.hpp"
#include "bench/support.hpp"
#include "host/checkpoints.hpp"
#include "host/files.hpp"
#include "standin/geometry/solids.hpp"
#include "standin/model/edits.hpp"
#include "standin/system/files.hpp"

// Loading a file against the kernel's own reading of the same file: what the host adds to a load is what a user waits
// for beyond what the file itself costs.
namespace {

using standin::AssemblyBody;
using standin::Model;
using standin::PartBody;

/// An assembly "/part" of that many blocks, each a part of its own.
void make_blocks(int count) {
    Model::command("blocks", [&](Model& model) {
        const host::Object assembly = standin::add_object(model, {.name = "part"}, {AssemblyBody{}});
        for (int i = 0; i < count; ++i) {
            const host::gpnt3d corner{30.0 * (i % 60), 30.0 * (i / 60), 0};
            standin::add_object(
                model, {.owner = assembly},
                {PartBody{standin::geometry::block(corner, corner + host::gpnt3d{10, 20, 5.0 + i % 7}, 0)}});
        }
    });
}

/// An assembly "/part" of that many instances of one block.
void make_instances(int count) {
    Model::command("instances", [&](Model& model) {
        const host::Object assembly = standin::add_object(model, {.name = "part"}, {AssemblyBody{}});
        const standin::Id block =
            standin::add_contents(model, {PartBody{standin::geometry::block({}, {10, 20, 40}, 0)}});
        for (int i = 0; i < count; ++i) {
            standin::add_instance(model, {.owner = assembly}, block,
                                  standin::Transform{.origin = {30.0 * (i % 100), 30.0 * (i / 100), 0}});
        }
    });
}

/// Saves "/part" into the temporary folder under that name, deletes it, and answers the file's path.
std::string saved(bench::Host& host, const std::string& name) {
    const std::string file = oli::sd_inq_temp_dir() + "/" + name;
    host.type(R"((save-package "/part" ")" + file + R"(") (delete-object "/part"))");
    return file;
}

/// The best time of loading the file typed as a user does, each time into the model as it was before.
double load_time(bench::Host& host, const std::string& file, int runs) {
    const host::Checkpoint before = oli::sd_set_model_checkpoint();
    return bench::best_of(runs, [&] {
        const double time = bench::seconds([&] { host.type(R"((load-package ")" + file + R"("))"); });
        oli::sd_return_to_model_checkpoint(before);
        return time;
    });
}

/// The kernel opens the package's document from the file's bytes, as the host's own reading does.
double bare_package_read(const std::string& file, int runs) {
    return bench::best_of(runs, [&] {
        return bench::seconds([&] {
            Handle(TDocStd_Application) application = new TDocStd_Application;
            BinXCAFDrivers::DefineFormat(application);
            std::istringstream stream{standin::read_bytes(file)};
            Handle(TDocStd_Document) document;
            if (application->Open(stream, document) != PCDM_RS_OK) throw std::runtime_error{"Cannot open " + file};
            application->Close(document);
        });
    });
}

/// The kernel reads the STEP file and gives the exact box of what it read.
double bare_step_read(const std::string& file, int runs) {
    return bench::best_of(runs, [&] {
        return bench::seconds([&] {
            STEPControl_Reader reader;
            if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) throw std::runtime_error{"Cannot read " + file};
            reader.TransferRoots();
            Bnd_Box box;
            BRepBndLib::AddOptimal(reader.OneShape(), box, false, false);
        });
    });
}

void package_of_one_box_against_a_bare_read(benchmark::State& state) {
    bench::Host host;
    make_blocks(1);
    const std::string file = saved(host, "one_box.pkg");
    bench::report(state, load_time(host, file, 10), bare_package_read(file, 10), 10);
}
CONDUVA_BENCHMARK(package_of_one_box_against_a_bare_read);

/// Read by the reader, in a child of its own, as every package from elsewhere is; and the kernel's read beside it.
bench::Measurement foreign_package_load() {
    bench::Host host;
    make_blocks(1);
    const std::string file = saved(host, "one_box.pkg");
    // With another user's key, the package that the host wrote before comes from elsewhere. The process ends with the
    // measurement, and the key with it.
    setenv("CONDUVA_CONFIG_DIR", (oli::sd_inq_temp_dir() + "/another_user").c_str(), 1);
    return {load_time(host, file, 10), bare_package_read(file, 10)};
}

// In a process of its own, since what the benchmarks before it leave behind changes its time.
void foreign_package_of_one_box_against_a_bare_read(benchmark::State& state) {
    const bench::Measurement times = bench::in_fresh_process(foreign_package_load);
    bench::report(state, times[0], times[1], 10);
}
CONDUVA_BENCHMARK(foreign_package_of_one_box_against_a_bare_read);

void package_of_3000_parts_against_a_bare_read(benchmark::State& state) {
    bench::Host host;
    make_blocks(3000);
    const std::string file = saved(host, "parts_3000.pkg");
    bench::report(state, load_time(host, file, 3), bare_package_read(file, 3), 1.3);
}
CONDUVA_BENCHMARK(package_of_3000_parts_against_a_bare_read);

void small_step_file_against_a_bare_read(benchmark::State& state) {
    bench::Host host;
    make_blocks(1);
    const std::string file = saved(host, "one_box.step");
    bench::report(state, load_time(host, file, 10), bare_step_read(file, 10), 1.3);
}
CONDUVA_BENCHMARK(small_step_file_against_a_bare_read);

void large_step_file_against_a_bare_read(benchmark::State& state) {
    bench::Host host;
    host.type(R"((make-assembly "/part")
        (dotimes (i 12)
          (make-tube (format nil "/part/hose~a" i)
                     (list 0,0,0 100,40,0 200,0,60 300,50,20) :outer (+ 10 i) :inner 8)))");
    const std::string file = saved(host, "hoses.step");
    bench::report(state, load_time(host, file, 5), bare_step_read(file, 5), 1.3);
}
CONDUVA_BENCHMARK(large_step_file_against_a_bare_read);

template <int count>
bench::Measurement instances_load() {
    bench::Host host;
    make_instances(count);
    return {load_time(host, saved(host, "instances_" + std::to_string(count) + ".step"), 1)};
}

// Each in a process of its own, so that the larger does not find a heap that the smaller has grown.
void assembly_of_10000_instances_against_3000(benchmark::State& state) {
    const double few = bench::best_of(2, [] { return bench::in_fresh_process(instances_load<3000>)[0]; });
    const double many = bench::in_fresh_process(instances_load<10000>)[0];
    bench::report(state, many, few, 5);
}
CONDUVA_BENCHMARK(assembly_of_10000_instances_against_3000);

}  // namespace
