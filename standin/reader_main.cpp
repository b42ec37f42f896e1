// Reads package and STEP files for the host, each in a fresh process, so that whatever a file holds can end only that
// process and never the host with a user's model in it. Takes the host's process id, and stays to serve it: the kernel
// is loaded once, and each file costs a fork. A child takes the seconds it may run, reads the file from its standard
// input and writes "ok", the size of what was read as a handover, a line break and the handover; or "error", the
// reason's size, a line break and the reason. The size tells the host an answer that a killed child left cut short.

#include <cerrno>
#include <csignal>
#include <iostream>
#include <new>
#include <string>

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

/// The input is a file in memory, whose size is known.
std::string all_input() {
    struct stat input {};
    std::string bytes(fstat(STDIN_FILENO, &input) == 0 ? static_cast<std::size_t>(input.st_size) : 0, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t part = read(STDIN_FILENO, bytes.data() + got, bytes.size() - got);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) break;
        got += static_cast<std::size_t>(part);
    }
    bytes.resize(got);
    return bytes;
}

int answer(std::string_view word, std::string_view text) {
    std::cout << word << ' ' << text.size() << '\n' << text;
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int read_one(const std::vector<std::string>& arguments) {
    limit_resources(arguments.empty() ? 60 : std::stol(arguments.front()));
    try {
        namespace geometry = standin::geometry;
        return answer("ok", geometry::write_handover(geometry::read_package(all_input())));
    } catch (const host::Error& error) {
        return answer("error", error.what());
    } catch (const std::bad_alloc&) {
        return answer("error", "It needs more memory than the host may take.");
    }
}

/// Reads a box in the format, so that what the kernel sets up at its first read of one is done.
void warm_up(standin::geometry::PackageFormat format) {
    try {
        standin::geometry::warm_up_readers(format);
    } catch (const host::Error&) {
    }
}

void warm_up_both() {
    using enum standin::geometry::PackageFormat;
    warm_up(step);
    warm_up(native);
}

/// A spare child touches, before its file comes, the pages that reading any file touches: each touch costs a fault in
/// a fresh process, and the host would wait for them. What it frees stays with it for the file: it lives for one.
void warm_up_spare() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    warm_up_both();
}

}  // namespace

int main(int argc, char** argv) {
    // A host that ends, by a second Ctrl-C say, takes its reader with it: nobody would read the answer.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc > 1 && getppid() != std::stol(argv[1])) return 1;
    warm_up_both();
    // What the warming up freed goes back to the system, so that a child's first use of it costs a fresh page and not
    // a copy of the server's.
    malloc_trim(0);
    return standin::serve_children(read_one, warm_up_spare);
}
