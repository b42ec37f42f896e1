#pragma once

#include <array>

namespace bench {

/// What a measurement hands back: up to four figures, in an order that the measure and its caller agree on.
using Measurement = std::array<double, 4>;
using Measure = Measurement (*)();

/// Forks the process from which in_fresh_process() forks its workers. Called first in main(), before any benchmark
/// has run, so that every worker starts from a heap that nothing has grown.
void start_fresh_processes();

/// Runs the measurement in a process of its own, forked from the one that start_fresh_processes() forked. Lisp's heap
/// and the C++ heap are then as a fresh host finds them, not as earlier benchmarks have left them: a heap that others
/// have grown hides what the work takes, and a collector that marks what they left behind adds to its time.
Measurement in_fresh_process(Measure measure);

/// The memory that the process holds now, in megabytes.
double resident_megabytes();

}  // namespace bench
