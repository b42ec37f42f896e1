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
#include <linux/futex.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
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

/// As a reader's thread waits for a lock that is never given back: a sleep is no call that reading needs.
void wait_ten_minutes() {
    int never = 0;
    const timespec ten_minutes{.tv_sec = 600, .tv_nsec = 0};
    syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, &ten_minutes);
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
    if (what == "map-executable") {
        return answer(
            to,
            outcome(mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED ? -1
                                                                                                                 : 0));
    }
    if (what == "make-executable") {
        void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return answer(to, outcome(mprotect(page, 4096, PROT_READ | PROT_EXEC)));
    }
    if (what == "share-input") {
        return answer(
            to,
            outcome(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, STDIN_FILENO, 0) == MAP_FAILED ? -1 : 0));
    }
    if (what == "clone-namespace") {
        // Were it let through, the new thread would run on this stack: the call is refused before that.
        return answer(to, outcome(syscall(SYS_clone, CLONE_VM | CLONE_SIGHAND | CLONE_THREAD | CLONE_NEWNET, nullptr)));
    }
    if (what == "uname") {
        utsname name{};
        return answer(to, outcome(uname(&name)));
    }
    if (what == "sysinfo") {
        struct sysinfo system {};
        return answer(to, outcome(sysinfo(&system)));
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
        // Its input back, as it came, read as a reader reads its file: at each offset.
        char buffer[1 << 16];
        off_t at = 0;
        for (ssize_t got = 0; (got = pread(STDIN_FILENO, buffer, sizeof buffer, at)) > 0; at += got) {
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
        wait_ten_minutes();
        return 0;
    }
    if (what == "wait") {
        wait_ten_minutes();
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
