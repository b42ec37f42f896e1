/*
 * Runs the registered benchmarks through `run_on_host_thread`, once fresh processes are started;
 * an unrecognized argument ends the program with 1.
 */
#include <benchmark/benchmark.h>

#include "bench/fresh_process.hpp"
#include "standin/lisp/lisp.hpp"

int main(int argc, char** argv) {
    bench::start_fresh_processes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    standin::run_on_host_thread([] { return static_cast<int>(benchmark::RunSpecifiedBenchmarks()); });
    benchmark::Shutdown();
    return 0;
}
