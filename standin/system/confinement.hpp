#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

/// The system calls that a child reading a file from elsewhere may make once it has its file: those that reading its
/// input and writing its answer need, memory that it cannot run or share, its processor time, a timer, threads and
/// signals to itself. Any other call ends it by SIGSYS: opening a path, sockets, starting or tracing a process,
/// signalling another, changing its own limits, making memory executable, asking what the system is. A file that takes
/// over such a child through a fault of the kernel's reader can then only spoil that child's answer.
class Confinement {
public:
    /// The filter for processes that write only to `answer` and to their standard output and error. Built once, ahead,
    /// as building it costs far more than entering it. Throws a `host::Error` when it cannot be built.
    explicit Confinement(int answer);

    /// Puts the whole calling process under the filter, for good; false when the system refuses to.
    [[nodiscard]] bool enter() const;

private:
    /// As the system takes it: instructions of 8 bytes each.
    std::vector<std::uint64_t> program_;
};

/// The environment that a program which reads untrusted input is started with: what finds its libraries and the
/// kernel's resources, and configures the sanitizers, and nothing that names where the user's files lie.
std::vector<std::string> environment_for_untrusted(char** environment);

}  // namespace standin
