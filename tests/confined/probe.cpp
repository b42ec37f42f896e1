// A server of children set up as the reader sets up its own, whose children try what a file that took one over could
// try, and answer what came of it: "done" when the system let them, or the error it gave.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "standin/system/child_server.hpp"
#include "standin/system/parallel.hpp"

namespace {

int answer(int to, const std::string& text) {
    const std::string whole = "ok " + std::to_string(text.size()) + '\n' + text;
    return write(to, whole.data(), whole.size()) == std::ssize(whole) ? 0 : 1;
}

/// What came of a call that answers -1 when it fails.
std::string outcome(long result) {
    return result < 0 ? std::string{std::strerror(errno)} : "done";
}

int try_one(const std::vector<std::string>& arguments, int to) {
    const std::string what = arguments.empty() ? "" : arguments[0];
    if (what == "print") {
        // What a library may print on its way.
        std::cout << "a warning\n" << std::flush;
        std::printf("another\n");
        std::fflush(stdout);
        std::fprintf(stderr, "an error\n");
        return answer(to, "printed");
    }
    if (what == "open") return answer(to, outcome(open(arguments.at(1).c_str(), O_RDONLY)));
    if (what == "socket") return answer(to, outcome(socket(AF_INET, SOCK_STREAM, 0)));
    if (what == "start") {
        char* const words[] = {const_cast<char*>("/bin/true"), nullptr};
        pid_t child = 0;
        return answer(to, outcome(-posix_spawn(&child, words[0], nullptr, nullptr, words, nullptr)));
    }
    if (what == "fork") return answer(to, outcome(fork()));
    if (what == "signal-parent") return answer(to, outcome(kill(getppid(), SIGCONT)));
    if (what == "limit") {
        const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
        return answer(to, outcome(setrlimit(RLIMIT_CPU, &more)));
    }
    if (what == "thread") {
        // As many threads as the cores, each taking memory of its own and giving it back.
        std::string said;
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < standin::cores(); ++i) {
            threads.emplace_back([&said, i] {
                std::vector<std::string> blocks(100, std::string(100'000, 'x'));
                if (i == 0) said = std::to_string(getpid());
            });
        }
        for (std::thread& thread : threads) thread.join();
        // Its own signals, as abort() raises them, reach it.
        signal(SIGUSR1, SIG_IGN);
        return answer(to, said.empty() ? "none" : outcome(raise(SIGUSR1)));
    }
    if (what == "copy") {
        // Its input back, as it came.
        char buffer[1 << 16];
        for (ssize_t got = 0; (got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
            if (write(to, buffer, static_cast<std::size_t>(got)) != got) return 1;
        }
        return 0;
    }
    if (what == "crash") {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }
    if (what == "flood") {
        const std::string line(4096, 'y');
        while (write(to, line.data(), line.size()) > 0) {
        }
        return 1;
    }
    if (what == "close-and-wait") {
        close(to);
        sleep(600);
        return 0;
    }
    if (what == "wait") {
        sleep(600);
        return answer(to, "waited");
    }
    return answer(to, "unknown");
}

}  // namespace

int main(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc > 1 && getppid() != std::stol(argv[1])) return 1;
    return standin::serve_children(try_one);
}
