#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

#include "bench/fresh_process.hpp"
#include "bench/support.hpp"
#include "host/checkpoints.hpp"
#include "host/files.hpp"
#include "host/selection.hpp"
#include "standin/geometry/solids.hpp"
#include "standin/model/edits.hpp"

// A plant of many parts against an empty model: what a user does should cost what it costs in a small one.
namespace {

constexpr int plant_parts = 50'000;
constexpr double cell = 100;  ///< A part fills less than half of its cell, so the middle of a cell is free.

int cells_a_side(int parts) {
    return static_cast<int>(std::ceil(std::cbrt(parts)));
}

host::gpnt3d corner_of(int index, int side) {
    return {cell * (index % side), cell * (index / side % side), cell * (index / side / side)};
}

/// Shared copies of ten blocks on a grid, put in in a scrambled order, as a plant is seldom built from one corner:
/// under the root, or in one assembly "/plant".
void build_plant(int parts, bool in_one_assembly = false) {
    using namespace standin;
    const int side = cells_a_side(parts);
    std::vector<int> order(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937{7});
    Model::command("plant", [&](Model& model) {
        std::vector<Id> blocks;
        for (int kind = 0; kind < 10; ++kind) {
            const double length = 10 + 3 * kind;
            blocks.push_back(add_contents(model, {PartBody{geometry::block({}, {length, 20, 40}, 0)}}));
        }
        const std::optional<host::Object> owner =
            in_one_assembly ? std::optional{add_object(model, {.name = "plant"}, {AssemblyBody{}})} : std::nullopt;
        for (const int index : order) {
            add_instance(model, {.owner = owner}, blocks[static_cast<std::size_t>(index % 10)],
                         Transform{.origin = corner_of(index, side)});
        }
    });
}

/// Placements in the middle of free cells of the plant's grid, the same in either model.
std::string placements(int first, int count) {
    const int side = cells_a_side(plant_parts);
    std::string inputs;
    for (int i = first; i < first + count; ++i) {
        const host::gpnt3d at = corner_of(i, side) + host::gpnt3d{cell / 2, cell / 2, cell / 2};
        inputs += ":conori_rawpick " + std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) +
                  " :condir1 0,0,1 :condir2 1,0,0\n";
    }
    return inputs;
}

/// The best time of some rounds of placements typed into one dialog.
double time_placements(int parts) {
    constexpr int rounds = 7;
    constexpr int each = 20;
    bench::Host host;
    bench::request_a_block(host);
    if (parts > 0) build_plant(parts);
    host.type("orv_kw_load_libpart");
    int round = 0;
    return bench::best_of(rounds, [&] {
        const std::string inputs = placements(each * round++, each);
        return bench::seconds([&] { host.type(inputs); });
    });
}

void placement_in_a_plant_against_an_empty_model(benchmark::State& state) {
    const double empty = time_placements(0);
    const double plant = time_placements(plant_parts);
    bench::report(state, plant, empty, 2);
}
CONDUVA_BENCHMARK(placement_in_a_plant_against_an_empty_model);

/// The whole placing dialog as a user types it, from its command to OK, which loads the part each time.
template <int parts, bool in_one_assembly = false>
bench::Measurement dialog_time() {
    bench::Host host;
    bench::request_a_block(host);
    if (parts > 0) build_plant(parts, in_one_assembly);
    int round = 0;
    return {bench::best_of(7, [&] {
        const std::string inputs = "orv_kw_load_libpart " + placements(round++, 1) + " ok";
        return bench::seconds([&] { host.type(inputs); });
    })};
}

// Each in a process of its own, so that the plant's heap does not slow the empty model down, or the other way round.
void placing_dialog_in_a_plant_against_an_empty_model(benchmark::State& state) {
    const double empty = bench::in_fresh_process(dialog_time<0>)[0];
    const double plant = bench::in_fresh_process(dialog_time<plant_parts>)[0];
    bench::report(state, plant, empty, 2);
    // The load lists every member under the root before it reads the file, to tell the new objects from the user's:
    // a plant kept in one assembly shows what the dialog costs without that list.
    state.counters["plant_in_one_assembly_ms"] = bench::in_fresh_process(dialog_time<plant_parts, true>)[0] * 1e3;
}
CONDUVA_BENCHMARK(placing_dialog_in_a_plant_against_an_empty_model);

/// Checkpoints and returns to them, and then the time of a search that must see the model as it was.
std::array<double, 2> time_checkpoints(int parts) {
    constexpr int times = 1000;
    bench::Host host;
    bench::request_a_block(host);
    if (parts > 0) build_plant(parts);
    host.type("orv_kw_load_libpart " + placements(0, 1));
    const double returns = bench::best_of(5, [&] {
        return bench::seconds([&] {
            for (int i = 0; i < times; ++i) oli::sd_return_to_model_checkpoint(oli::sd_set_model_checkpoint());
        });
    });
    const host::gpnt3d free_cell = corner_of(2, cells_a_side(plant_parts)) + host::gpnt3d{cell / 2, cell / 2, 0};
    const double search = bench::best_of(5, [&] {
        oli::sd_return_to_model_checkpoint(oli::sd_set_model_checkpoint());
        return bench::seconds([&] { benchmark::DoNotOptimize(oli::get_selection(oli::FacesAt{free_cell})); });
    });
    return {returns / times, search};
}

void checkpoint_in_a_plant_against_an_empty_model(benchmark::State& state) {
    const auto [empty, empty_search] = time_checkpoints(0);
    const auto [plant, plant_search] = time_checkpoints(plant_parts);
    bench::report(state, plant, empty, 2);
    state.counters["search_after_return_us"] = plant_search * 1e6;
    state.counters["search_in_the_empty_model_us"] = empty_search * 1e6;
}
CONDUVA_BENCHMARK(checkpoint_in_a_plant_against_an_empty_model);

/// Bytes in use on the heap, which unlike the resident size does not depend on what was freed before.
double megabytes_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

/// The memory of the plant, with one placement typed into it, and of a checkpoint after that.
void memory_of_a_plant(benchmark::State& state) {
    const bench::Measurement memory = bench::in_fresh_process([] {
        bench::Host host;
        bench::request_a_block(host);
        const double empty = megabytes_in_use();
        build_plant(plant_parts);
        host.type("orv_kw_load_libpart " + placements(0, 1));
        const double built = megabytes_in_use();
        for (int i = 0; i < 1000; ++i) oli::sd_set_model_checkpoint();
        return bench::Measurement{built - empty, megabytes_in_use() - built};
    });
    for ([[maybe_unused]] auto iteration : state) state.SetIterationTime(0);
    state.counters["plant_MB"] = memory[0];
    state.counters["bytes_a_part"] = memory[0] * 1e6 / plant_parts;
    state.counters["bytes_a_checkpoint"] = memory[1] * 1e6 / 1000;
}
CONDUVA_BENCHMARK(memory_of_a_plant);

}  // namespace
