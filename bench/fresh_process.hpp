#pragma once

#include <array>

namespace bench {

using Measurement = std::array<double, 4>;
using Measure = Measurement (*)();

/// Runs the measurement in a process of its own, forked from one that was forked before any benchmark ran. Lisp's
/// heap and the C++ heap are then as a fresh host finds them, not as earlier benchmarks have left them: a heap that
/// others have grown hides what the work takes, and a collector that marks what they left behind adds to its time.
Measurement in_fresh_process(Measure measure);

}  // namespace bench
