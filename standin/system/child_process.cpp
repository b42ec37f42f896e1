#include "standin/system/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/error.hpp"

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_{fd} {}
    Descriptor(Descriptor&& other) noexcept : fd_{std::exchange(other.fd_, -1)} {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

host::Error cannot_start(const std::string& program, int error) {
    return host::Error{"Cannot start " + program + ": " + std::strerror(error) + "."};
}

/// The input lies in memory behind a descriptor, so the child can read it at its own pace and never blocks the host.
Descriptor input_file(const std::string& program, std::string_view input) {
    Descriptor file{memfd_create("input", MFD_CLOEXEC)};
    if (file.get() < 0) throw cannot_start(program, errno);
    while (!input.empty()) {
        const ssize_t written = write(file.get(), input.data(), input.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw cannot_start(program, errno);
        input.remove_prefix(static_cast<std::size_t>(written));
    }
    lseek(file.get(), 0, SEEK_SET);
    return file;
}

pid_t spawn(const std::vector<std::string>& command, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The host's handlers and blocked signals are its own; Ctrl-C at the terminal is for the host to judge.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int failure = posix_spawn(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) throw cannot_start(command[0], failure);
    return child;
}

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

/// Reads until the end of the output, the deadline or the limit, and says which came first.
ChildRun::End gather(int from, std::string& output, Clock::time_point deadline, std::size_t limit) {
    char buffer[1 << 16];
    while (true) {
        pollfd wait_for{.fd = from, .events = POLLIN};
        const int ready = poll(&wait_for, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ChildRun::End::out_of_time;
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ChildRun::End::exited;
        if (output.size() + static_cast<std::size_t>(got) > limit) return ChildRun::End::too_much_output;
        output.append(buffer, static_cast<std::size_t>(got));
    }
}

/// Waits for the child to end, until the deadline. False when it hasn't by then.
bool wait_for_end(int child_fd, Clock::time_point deadline) {
    while (true) {
        pollfd wait_for{.fd = child_fd, .events = POLLIN};
        const int ready = poll(&wait_for, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

/// Kills the child's group first when it is not done, so that nothing it may have started lives on. Answers its status.
int end_and_reap(pid_t child, bool kill_first) {
    if (kill_first) kill(-child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

ChildRun run_child(const std::vector<std::string>& command, std::string_view input, std::chrono::milliseconds limit,
                   std::size_t output_limit) {
    using enum ChildRun::End;
    const Clock::time_point deadline = Clock::now() + limit;
    const Descriptor in = input_file(command[0], input);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw cannot_start(command[0], errno);
    const Descriptor from_child{ends[0]};
    Descriptor to_parent{ends[1]};

    const pid_t child = spawn(command, in.get(), to_parent.get());
    to_parent.reset();
    const Descriptor child_fd{static_cast<int>(syscall(SYS_pidfd_open, child, 0))};

    ChildRun run;
    try {
        run.end = gather(from_child.get(), run.output, deadline, output_limit);
    } catch (...) {
        // Even when the output cannot be held, the child and its group end, and leave no zombie.
        end_and_reap(child, true);
        throw;
    }
    if (run.end == exited && child_fd.get() >= 0 && !wait_for_end(child_fd.get(), deadline)) run.end = out_of_time;
    const int status = end_and_reap(child, run.end != exited);
    if (run.end == exited && WIFSIGNALED(status)) {
        run.end = killed;
        run.status = WTERMSIG(status);
    } else if (run.end == exited) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace standin
