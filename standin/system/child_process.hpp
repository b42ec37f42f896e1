#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

/// How a program run on input that the host does not trust ended.
struct ChildRun {
    enum class End { exited, killed, out_of_time, too_much_output };
    End end = End::exited;
    int status = 0;  ///< The exit status, or the signal that ended it.
    std::string output;
};

/// Runs the program, without a shell and in a process group of its own, with the input as its standard input, and
/// gathers what it writes on its standard output; what it writes on standard error is dropped. Past the time limit, or
/// once it has written more than `output_limit` bytes, it is killed; it never outlives the call. Throws a `host::Error`
/// only when it cannot be started.
ChildRun run_child(const std::vector<std::string>& command, std::string_view input, std::chrono::milliseconds limit,
                   std::size_t output_limit = std::string::npos);

}  // namespace standin
