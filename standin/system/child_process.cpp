#include "standin/system/child_process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <span>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/error.hpp"
#include "standin/system/confinement.hpp"
#include "standin/system/messages.hpp"
#include "standin/system/parallel.hpp"

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;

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

pid_t spawn(const std::vector<std::string>& command, int input, int output, char* const* environment = environ) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Ctrl-C at the terminal is for the host to judge.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    set_default_signals(attributes, POSIX_SPAWN_SETPGROUP);

    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int failure = posix_spawn(&child, arguments[0], &actions, &attributes, arguments.data(), environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) throw cannot_start(command[0], failure);
    return child;
}

/// Reads until the end of the output, the deadline, the limit or a stop, and says which came first.
ChildRun::End gather(int from, std::string& output, Clock::time_point deadline, std::size_t limit, int stop = -1) {
    char buffer[1 << 16];
    while (true) {
        std::array<pollfd, 2> wait_for{{{.fd = from, .events = POLLIN}, {.fd = stop, .events = POLLIN}}};
        const int ready = poll(wait_for.data(), stop >= 0 ? 2 : 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ChildRun::End::out_of_time;
        if (wait_for[1].revents != 0) return ChildRun::End::stopped;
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

/// A child that closed its output ended as its wait status says: by a signal, or with its exit status.
void take_status(ChildRun& run, int wait_status) {
    if (run.end != ChildRun::End::exited) return;
    if (WIFSIGNALED(wait_status)) {
        run.end = ChildRun::End::killed;
        run.status = WTERMSIG(wait_status);
    } else {
        run.status = WEXITSTATUS(wait_status);
    }
}

/// What the server said, or why it said nothing.
struct Heard {
    enum class What { message, gone, silent, stopped };
    What what = What::gone;
    Message message;
};

/// Waits for the server's next message until the deadline, or until `stop` can be read.
Heard hear(int socket, Clock::time_point deadline, int stop) {
    using enum Heard::What;
    while (true) {
        std::array<pollfd, 2> wait_for{{{.fd = socket, .events = POLLIN}, {.fd = stop, .events = POLLIN}}};
        const int ready = poll(wait_for.data(), stop >= 0 ? 2 : 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {.what = silent};
        if (wait_for[1].revents != 0) return {.what = stopped};
        std::optional<Message> said = receive_message(socket);
        if (!said) return {.what = gone};
        return {.what = message, .message = std::move(*said)};
    }
}

/// A child's end as the server reports it: its process and its wait status.
struct Ended {
    int pid = 0;
    int status = 0;
};

std::optional<Ended> ended_in(const Message& message) {
    constexpr std::string_view word = "ended ";
    if (!message.text.starts_with(word)) return std::nullopt;
    std::istringstream numbers{message.text.substr(word.size())};
    Ended ended;
    if (!(numbers >> ended.pid >> ended.status)) return std::nullopt;
    return ended;
}

/// The child that the server has given the request to, whose process comes with the message.
std::optional<int> started_in(const Message& message) {
    constexpr std::string_view word = "started ";
    if (!message.text.starts_with(word) || message.descriptors.size() != 1) return std::nullopt;
    std::istringstream number{message.text.substr(word.size())};
    int pid = 0;
    if (!(number >> pid)) return std::nullopt;
    return pid;
}

/// How long the server may take to say what it was asked, with the host's deadline for all.
constexpr std::chrono::seconds server_patience{10};
/// And to start: it sets up what every child shares.
constexpr std::chrono::seconds start_patience{60};
/// And, once the wait for it is stopped, to say which child it gave the input to.
constexpr std::chrono::seconds stop_grace{2};

Clock::time_point patience(std::chrono::seconds wait, Clock::time_point deadline) {
    return std::min(deadline, Clock::now() + wait);
}

/// The server's word on which child took the input, passing over the ends of earlier children. Once `stop` can be
/// read, a server that is well is given a moment to say it all the same, and that child is killed: the answer is then
/// `stopped` with the child's descriptor.
Heard hear_taken(int socket, Clock::time_point until, int stop) {
    const auto next = [socket](Clock::time_point by, int or_stop) {
        Heard heard{};
        do {
            heard = hear(socket, by, or_stop);
        } while (heard.what == Heard::What::message && ended_in(heard.message));
        return heard;
    };
    Heard heard = next(until, stop);
    if (heard.what != Heard::What::stopped) return heard;
    heard = next(Clock::now() + stop_grace, -1);
    if (heard.what != Heard::What::message || !started_in(heard.message)) return {.what = Heard::What::stopped};
    syscall(SYS_pidfd_send_signal, heard.message.descriptors[0].get(), SIGKILL, nullptr, 0);
    heard.what = Heard::What::stopped;
    return heard;
}

/// The end of the child as the server reports it, passing over those of others; nothing when it says nothing more.
std::optional<Ended> hear_end_of(int socket, int pid) {
    const Clock::time_point until = Clock::now() + server_patience;
    while (true) {
        const Heard report = hear(socket, until, -1);
        std::optional<Ended> ended = report.what == Heard::What::message ? ended_in(report.message) : std::nullopt;
        if (!ended || ended->pid == pid) return ended;
    }
}

}  // namespace

void set_default_signals(posix_spawnattr_t& attributes, short flags) {
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

ChildServer::ChildServer(std::vector<std::string> command) : command_{std::move(command)} {}

ChildServer::~ChildServer() {
    end();
}

void ChildServer::launch() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) throw cannot_start(command_[0], errno);
    const Descriptor theirs{ends[1]};
    socket_ = ends[0];
    // The server resolves every symbol that it links at its start, and not each child anew for what it calls. It gets
    // nothing of the host's environment that would say where the user's files are.
    std::vector<std::string> variables = environment_for_untrusted(environ);
    variables.emplace_back("LD_BIND_NOW=1");
    std::vector<char*> environment;
    environment.reserve(variables.size() + 1);
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    try {
        server_ = spawn(command_, theirs.get(), -1, environment.data());
    } catch (...) {
        end();
        throw;
    }
    // Its number is the host's to signal and reap as long as it is not reaped, and the descriptor holds no other.
    server_pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, server_, 0));
    if (server_pidfd_ < 0) {
        const int error = errno;
        kill(server_, SIGKILL);
        waitpid(std::exchange(server_, 0), nullptr, 0);
        end();
        throw cannot_start(command_[0], error);
    }
}

void ChildServer::start_early() {
    if (server_ != 0) return;
    try {
        launch();
    } catch (const host::Error&) {
        // The first run starts it, and says why it cannot.
    }
}

std::optional<ChildRun::End> ChildServer::start(Clock::time_point deadline, int stop) {
    const bool early = server_ != 0;
    if (!early) launch();
    using enum Heard::What;
    const Heard ready = hear(socket_, patience(start_patience, deadline), stop);
    if (ready.what == message && ready.message.text == "ready") {
        ready_ = true;
        return std::nullopt;
    }
    end();
    // One started early may have been ended since, by the system say.
    if (early && ready.what == gone) return start(deadline, stop);
    if (ready.what == message || ready.what == gone) throw host::Error{"Cannot start " + command_[0] + "."};
    return ready.what == stopped ? ChildRun::End::stopped : ChildRun::End::unanswered;
}

void ChildServer::end() {
    if (socket_ >= 0) close(std::exchange(socket_, -1));
    if (server_pidfd_ >= 0) {
        syscall(SYS_pidfd_send_signal, server_pidfd_, SIGKILL, nullptr, 0);
        // The kernel's P_PIDFD: this process, and no other that may have its number since.
        constexpr auto by_descriptor = static_cast<idtype_t>(3);
        siginfo_t ended{};
        while (waitid(by_descriptor, static_cast<id_t>(server_pidfd_), &ended, WEXITED) < 0 && errno == EINTR) {
        }
        close(std::exchange(server_pidfd_, -1));
    }
    server_ = 0;
    ready_ = false;
}

void ChildServer::forget_reports() {
    while (socket_ >= 0) {
        pollfd wait_for{.fd = socket_, .events = POLLIN};
        if (poll(&wait_for, 1, 0) <= 0) return;
        // A server that has gone is started again.
        const std::optional<Message> report = receive_message(socket_);
        if (!report || !ended_in(*report)) end();
    }
}

namespace {

/// The child's threads take processor time together, so it may take the limit on each core.
std::string request_for(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    std::string request = std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count() * cores()) + '\0';
    for (const std::string& argument : arguments) request += argument + '\0';
    return request;
}

}  // namespace

std::variant<ChildServer::Taken, ChildRun::End> ChildServer::hand_over(const std::string& request, int input,
                                                                       Clock::time_point deadline, int stop,
                                                                       int board) {
    using enum ChildRun::End;
    using What = Heard::What;
    // The ends of children that answered, and so were not waited for.
    if (ready_) forget_reports();
    for (int attempt = 0;; ++attempt) {
        if (!ready_) {
            if (const std::optional<ChildRun::End> not_ready = start(deadline, stop)) return *not_ready;
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw cannot_start(command_[0], errno);
        Descriptor from_child{ends[0]};
        Descriptor to_host{ends[1]};
        // The child shares the input's offset, which an earlier attempt may have moved; a pipe has none.
        lseek(input, 0, SEEK_SET);
        const std::array descriptors{input, to_host.get(), board};
        const bool sent = send_message(socket_, request, std::span{descriptors.data(), board >= 0 ? 3U : 2U});
        to_host.reset();
        Heard started = sent ? hear_taken(socket_, patience(server_patience, deadline), stop) : Heard{};
        if (started.what == What::stopped && !started.message.descriptors.empty()) return stopped;
        if (started.what == What::silent || started.what == What::stopped) {
            // A server that says nothing, stopped say, is of no more use.
            end();
            return unanswered;
        }
        if (started.what == What::message && started.message.text == "refused") {
            throw host::Error{"Cannot start a process of " + command_[0] + " for it."};
        }
        const std::optional<int> pid = started.what == What::message ? started_in(started.message) : std::nullopt;
        if (!pid) {
            // The server has ended: another one takes the request.
            end();
            if (attempt == 0 && Clock::now() < deadline) continue;
            throw host::Error{"Cannot start " + command_[0] + "."};
        }
        return Taken{*pid, std::move(started.message.descriptors[0]), std::move(from_child)};
    }
}

ChildRun ChildServer::run(const std::vector<std::string>& arguments, std::string_view input,
                          std::chrono::milliseconds limit, std::size_t output_limit, int stop, int board) {
    using enum ChildRun::End;
    const Clock::time_point deadline = Clock::now() + limit;
    const Descriptor in = input_file(command_[0], input);
    std::variant<Taken, ChildRun::End> handed =
        hand_over(request_for(arguments, limit), in.get(), deadline, stop, board);
    if (const auto* end = std::get_if<ChildRun::End>(&handed)) return {.end = *end};
    const Taken& child = std::get<Taken>(handed);
    const auto kill_child = [&] { syscall(SYS_pidfd_send_signal, child.process.get(), SIGKILL, nullptr, 0); };
    ChildRun run;
    try {
        run.end = gather(child.output.get(), run.output, deadline, output_limit, stop);
    } catch (...) {
        kill_child();
        end();
        throw;
    }
    if (run.end == exited && !run.output.empty() && !wait_for_end(child.process.get(), Clock::now())) {
        // It closed its output before it ended, and has answered. Whatever it still does is of no use.
        kill_child();
        return run;
    }
    if (run.end == exited && !wait_for_end(child.process.get(), deadline)) run.end = out_of_time;
    if (run.end != exited) kill_child();
    // A child's end is reported at once; a server that says nothing has gone astray itself.
    const std::optional<Ended> ended = hear_end_of(socket_, child.pid);
    if (!ended) end();
    // A wait status whose low bits are a signal's number says that the signal ended the child.
    take_status(run, ended ? ended->status : SIGKILL);
    return run;
}

std::variant<ChildSession, ChildRun::End> ChildServer::start_session(const std::vector<std::string>& arguments,
                                                                     std::chrono::milliseconds limit, int stop,
                                                                     int board) {
    // A socket, since a pipe whose child has died would end the host with a signal when written to.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw cannot_start(command_[0], errno);
    const Descriptor theirs{ends[0]};
    Descriptor ours{ends[1]};
    shutdown(theirs.get(), SHUT_WR);
    // Its start waits no longer than any run's.
    std::variant<Taken, ChildRun::End> handed =
        hand_over(request_for(arguments, limit), theirs.get(), Clock::now() + start_patience, stop, board);
    if (const auto* end = std::get_if<ChildRun::End>(&handed)) return *end;
    Taken& child = std::get<Taken>(handed);
    return ChildSession{child.pid, std::move(child.process), std::move(ours), std::move(child.output)};
}

ChildRun ChildServer::ask(ChildSession& session, std::string_view input, std::chrono::milliseconds limit,
                          std::size_t output_limit, const std::function<bool(std::string_view)>& whole, int stop) {
    using enum ChildRun::End;
    const Clock::time_point deadline = Clock::now() + limit;
    std::string framed = std::to_string(input.size()) + '\n';
    framed += input;
    std::string_view unsent = framed;
    ChildRun run;
    char buffer[1 << 16];
    const auto ended = [&](ChildRun::End end) {
        run.end = end;
        take_status(run, end_session(session));
        return run;
    };
    while (true) {
        std::array<pollfd, 3> wait_for{{{.fd = session.output.get(), .events = POLLIN},
                                        {.fd = unsent.empty() ? -1 : session.input.get(), .events = POLLOUT},
                                        {.fd = stop, .events = POLLIN}}};
        const int ready = poll(wait_for.data(), wait_for.size(), milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ended(out_of_time);
        if (wait_for[2].revents != 0) return ended(stopped);
        if (wait_for[1].revents & POLLOUT) {
            // The host never waits on a child that does not read: it sends what the socket takes, and reads meanwhile.
            const ssize_t written =
                send(session.input.get(), unsent.data(), unsent.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (written > 0) unsent.remove_prefix(static_cast<std::size_t>(written));
        } else if (wait_for[1].revents != 0) {
            // The child no longer reads, and its answer, if any, says why.
            unsent = {};
        }
        if (wait_for[0].revents == 0) continue;
        const ssize_t got = read(session.output.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ended(exited);
        if (run.output.size() + static_cast<std::size_t>(got) > output_limit) return ended(too_much_output);
        run.output.append(buffer, static_cast<std::size_t>(got));
        if (unsent.empty() && whole(run.output)) return run;
    }
}

bool ChildServer::has_ended(const ChildSession& session) {
    return session.process.get() < 0 || wait_for_end(session.process.get(), Clock::now());
}

int ChildServer::end_session(ChildSession& session) {
    if (session.process.get() < 0) return SIGKILL;
    syscall(SYS_pidfd_send_signal, session.process.get(), SIGKILL, nullptr, 0);
    const int pid = std::exchange(session.pid, 0);
    for (Descriptor* descriptor : {&session.process, &session.input, &session.output}) descriptor->reset();
    const std::optional<Ended> ended = socket_ >= 0 ? hear_end_of(socket_, pid) : std::nullopt;
    return ended ? ended->status : SIGKILL;
}

}  // namespace standin
