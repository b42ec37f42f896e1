#pragma once

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "host/files.hpp"
#include "standin/host.hpp"

// Each benchmark compares two times and reports their ratio beside its limit, which holds on any machine.
namespace bench {

/// A host with Conduva loaded that shows nothing.
class Host : public standin::Host {
public:
    Host() : standin::Host{keep_error} { load_conduva(); }

    /// Throws when an error is shown: a failure must not pass for speed.
    void type(const std::string& text) {
        standin::InputReader reader{text};
        console.run(reader);
        if (screen.errors_shown() > 0) throw std::runtime_error{last_error_};
    }

private:
    static void keep_error(standin::Screen::Kind kind, const std::string& text) {
        if (kind == standin::Screen::Kind::error) last_error_ = text;
    }
    static inline std::string last_error_;
};

/// Saves a block of 10 by 20 by 40 as a package, and makes it the load request that the placing dialog reads.
inline void request_a_block(Host& host) {
    host.type(R"((make-box "/part" 0,0,0 10,20,40) (setf mm_loadtype -2 elib_pkg ")" + oli::sd_inq_temp_dir() +
              R"(/part.pkg") (save-package "/part" elib_pkg) (delete-object "/part"))");
}

template <class Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The least of some measurements, which is the one that other processes disturbed least.
template <class Measure>
double best_of(int runs, Measure measure) {
    double best = measure();
    while (--runs > 0) best = std::min(best, measure());
    return best;
}

inline void report(benchmark::State& state, double measured, double baseline, double limit) {
    for ([[maybe_unused]] auto iteration : state) state.SetIterationTime(measured);
    state.counters["baseline_ms"] = baseline * 1000;
    state.counters["ratio"] = measured / baseline;
    state.counters["limit"] = limit;
    if (measured > baseline * limit) state.SetLabel("OVER THE LIMIT");
}

/// For memory, in megabytes; the time column then means nothing.
inline void report_memory(benchmark::State& state, double measured, double baseline, double limit) {
    for ([[maybe_unused]] auto iteration : state) state.SetIterationTime(0);
    state.counters["MB"] = measured;
    state.counters["baseline_MB"] = baseline;
    state.counters["ratio"] = measured / baseline;
    state.counters["limit"] = limit;
    if (measured > baseline * limit) state.SetLabel("OVER THE LIMIT");
}

}  // namespace bench

#define CONDUVA_BENCHMARK(function) BENCHMARK(function)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
/// One case of `function`, named function/case, which is called with the arguments after the state.
#define CONDUVA_BENCHMARK_CASE(function, case, ...) \
    BENCHMARK_CAPTURE(function, case, __VA_ARGS__)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
