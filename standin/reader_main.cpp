// Reads package and STEP files for the host, each in a fresh process, so that whatever a file holds can end only that
// process and never the host with a user's model in it. Takes the host's process id, and stays to serve it: the kernel
// is loaded once, and each file costs a fork. A child takes the seconds it may run, reads the file from its standard
// input and writes "ok" and a line break followed by what was read, as a handover; or "error" and a line break followed
// by the reason.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <new>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "host/error.hpp"
#include "standin/geometry/package.hpp"
#include "standin/system/child_process.hpp"

namespace {

/// A damaged file can make the kernel allocate without end or loop for good. The host kills the reader when it is out
/// of time, and these limits hold even when the host has gone.
void limit_resources(long seconds) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The soft limit says why it ends; the hard one, a second later, ends it all the same.
    const rlimit time{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1};
    setrlimit(RLIMIT_CPU, &time);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than it uses, so the limit holds only without it.
    const auto half_the_memory = static_cast<rlim_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2;
    const rlimit memory{half_the_memory, half_the_memory};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

int answer(std::string_view word, std::string_view text) {
    std::cout << word << '\n' << text;
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int read_one(const std::vector<std::string>& arguments) {
    limit_resources(arguments.empty() ? 60 : std::stol(arguments.front()));
    std::ios::sync_with_stdio(false);
    try {
        std::string bytes{std::istreambuf_iterator<char>{std::cin}, {}};
        namespace geometry = standin::geometry;
        return answer("ok", geometry::write_handover(geometry::read_package(std::move(bytes))));
    } catch (const host::Error& error) {
        return answer("error", error.what());
    } catch (const std::bad_alloc&) {
        return answer("error", "It needs more memory than the host may take.");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A host that ends, by a second Ctrl-C say, takes its reader with it: nobody would read the answer.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc > 1 && getppid() != std::stol(argv[1])) return 1;
    return standin::serve_children(read_one);
}
