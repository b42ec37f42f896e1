#include "bench/fresh_process.hpp"
#include "bench/support.hpp"

namespace {

/// Opens the placing dialog on a small part, and answers the inputs that place it that many times.
std::string placing(bench::Host& host, int count) {
    bench::request_a_block(host);
    std::string inputs;
    for (int i = 1; i <= count; ++i)
        inputs += ":conori_rawpick " + std::to_string(50 * i) + ",0,0 :condir1 0,0,1 :condir2 1,0,0\n";
    host.type("orv_kw_load_libpart");
    return inputs;
}

double time_placements(int count) {
    bench::Host host;
    const std::string inputs = placing(host, count);
    return bench::seconds([&] { host.type(inputs); });
}

bench::Measurement memory_of_placements() {
    bench::Host host;
    const std::string inputs = placing(host, 1000);
    const double before = bench::resident_megabytes();
    host.type(inputs);
    return {bench::resident_megabytes() - before};
}

void placements_1000_against_100(benchmark::State& state) {
    const double many = bench::best_of(3, [&] { return time_placements(1000); });
    const double few = bench::best_of(3, [&] { return time_placements(100); });
    bench::report(state, many, few, 15);
    state.counters["added_MB"] = bench::in_fresh_process(memory_of_placements)[0];
}
CONDUVA_BENCHMARK(placements_1000_against_100);

template <int count>
bench::Measurement placing() {
    return {time_placements(count)};
}

// Each in a fresh process, since how often the collector runs, and what it has to mark, depends on what the earlier
// benchmarks left in Lisp's heap, and a long dialog would pay for that more than a short one.
void placements_10000_against_1000(benchmark::State& state) {
    const double many = bench::in_fresh_process(placing<10000>)[0];
    const double few = bench::best_of(3, [] { return bench::in_fresh_process(placing<1000>)[0]; });
    bench::report(state, many, few, 12);
}
CONDUVA_BENCHMARK(placements_10000_against_1000);

}  // namespace
