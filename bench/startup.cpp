/*
 * Times the host command and a bare ecl as whole processes, each at its best of ten runs, and
 * reports the ratio beside a limit of 3.
 */
#include <cstdlib>

#include "bench/support.hpp"

namespace {

double time_of(const char* command) {
    return bench::best_of(10, [&] {
        return bench::seconds([&] {
            if (std::system(command) != 0) throw std::runtime_error{command};
        });
    });
}

void start_up_against_bare_ecl(benchmark::State& state) {
    bench::report(state, time_of(CONDUVA_HOST " </dev/null >/dev/null"), time_of("ecl --norc --eval '(ext:quit)'"), 3);
}
CONDUVA_BENCHMARK(start_up_against_bare_ecl);

}  // namespace
