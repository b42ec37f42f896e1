/*
 * Keeps a server process between the program and the workers that measure. A request is the bare
 * address of a function, sent down one pipe; the answer comes back down the other as one
 * Measurement. Answers carry no label, so requests go one at a time, and start_fresh_processes()
 * must run before the first.
 */
#include "bench/fresh_process.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "standin/lisp/lisp.hpp"

namespace bench {
namespace {

// Only the first figure is NaN, the rest are zero, so in_fresh_process() tests answer[0]; a
// measure that gives NaN there counts as failed.
constexpr Measurement failed{std::numeric_limits<double>::quiet_NaN()};

/// Forks a worker for each measure that it is sent; the measure's address holds in every fork of the program.
[[noreturn]] void serve(int requests, int answers) {
    Measure measure = nullptr;
    while (read(requests, static_cast<void*>(&measure), sizeof measure) == sizeof measure) {
        const pid_t worker = fork();
        if (worker == 0) {
            Measurement answer = failed;
            standin::run_on_host_thread([&] {
                answer = measure();
                return 0;
            });
            _exit(write(answers, answer.data(), sizeof answer) == sizeof answer ? 0 : 1);
        }
        // Starts as a failure so that a fork() that gave no worker is answered too: the caller
        // waits in read() for one answer to each request.
        int status = 1;
        if (worker > 0) waitpid(worker, &status, 0);
        if (status != 0 && write(answers, failed.data(), sizeof failed) != sizeof failed) break;
    }
    _exit(0);
}

struct Server {
    int requests = -1;
    int answers = -1;
};

Server start() {
    std::array<int, 2> to_server{};
    std::array<int, 2> from_server{};
    if (pipe(to_server.data()) != 0 || pipe(from_server.data()) != 0) return {};
    if (fork() == 0) {
        // A write end left open here would keep read() in serve() from seeing the end of the
        // program.
        close(to_server[1]);
        close(from_server[0]);
        serve(to_server[0], from_server[1]);
    }
    close(to_server[0]);
    close(from_server[1]);
    return {to_server[1], from_server[0]};
}

Server server;

}  // namespace

void start_fresh_processes() {
    server = start();
}

Measurement in_fresh_process(Measure measure) {
    Measurement answer = failed;
    const bool asked = write(server.requests, static_cast<const void*>(&measure), sizeof measure) == sizeof measure;
    if (!asked || read(server.answers, answer.data(), sizeof answer) != sizeof answer || std::isnan(answer[0])) {
        throw std::runtime_error{"The measuring process failed."};
    }
    return answer;
}

double resident_megabytes() {
    double size = 0;
    double resident = 0;
    std::ifstream{"/proc/self/statm"} >> size >> resident;
    // The second figure of statm counts pages: 25,000 pages of 4,096 bytes give 102.4.
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

}  // namespace bench
