#include <benchmark/benchmark.h>

#include "bench/fresh_process.hpp"

int main(int argc, char** argv) {
    bench::start_fresh_processes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
