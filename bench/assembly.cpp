#include <string>

#include "bench/support.hpp"
#include "host/files.hpp"
#include "host/modelling.hpp"
#include "standin/geometry/solids.hpp"
#include "standin/model/edits.hpp"

// A STEP assembly of many instances of one part should load in a time that grows with the instances, not faster.
namespace {

/// A STEP file, written by the host, of an assembly that holds that many instances of one block on a grid.
std::string assembly_file(bench::Host& host, int instances) {
    using namespace standin;
    const host::Object plant = elan_ui::create_assembly({.name = "plant"});
    Model::command("plant", [&](Model& model) {
        const Id block = add_contents(model, {PartBody{geometry::block({}, {10, 20, 40}, 0)}});
        for (int i = 0; i < instances; ++i) {
            const host::gpnt3d at{50.0 * (i % 100), 50.0 * (i / 100 % 100), 50.0 * (i / 10'000)};
            add_instance(model, {.owner = plant}, block, Transform{.origin = at});
        }
    });
    const std::string file = oli::sd_inq_temp_dir() + "/plant" + std::to_string(instances) + ".step";
    host.type("(save-package \"/plant\" \"" + file + "\") (delete-object \"/plant\")");
    return file;
}

/// The best time of a few loads, each into a model without the one before.
double time_load(int instances) {
    bench::Host host;
    const std::string file = assembly_file(host, instances);
    return bench::best_of(3, [&] {
        const double time = bench::seconds([&] { host.type("(load-package \"" + file + "\")"); });
        host.type(R"((delete-object "/plant"))");
        return time;
    });
}

void assembly_of_10000_instances_against_3000(benchmark::State& state) {
    const double many = time_load(10'000);
    const double few = time_load(3'000);
    bench::report(state, many, few, 5);
}
CONDUVA_BENCHMARK(assembly_of_10000_instances_against_3000);

}  // namespace
