#include "standin/system/child_process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/error.hpp"
#include "standin/system/confinement.hpp"

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_{fd} {}
    Descriptor(Descriptor&& other) noexcept : fd_{std::exchange(other.fd_, -1)} {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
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

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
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

/// Kills the child's group first when it is not done, so that nothing it may have started lives on. Answers its status.
int end_and_reap(pid_t child, bool kill_first) {
    if (kill_first) kill(-child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

/// A message between the host and a child server: a text, and the descriptors that came with it.
struct Message {
    std::string text;
    std::vector<Descriptor> descriptors;
};

/// False when the other side has gone.
bool send_message(int socket, std::string_view text, std::span<const int> descriptors = {}) {
    iovec part{.iov_base = const_cast<char*>(text.data()), .iov_len = text.size()};
    msghdr message{.msg_iov = &part, .msg_iovlen = 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 2)> control{};
    if (!descriptors.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    while (true) {
        const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        return sent == std::ssize(text);
    }
}

/// Nothing when the other side has gone, or has said nothing by the deadline.
std::optional<Message> receive_message(int socket, std::optional<Clock::time_point> deadline = std::nullopt) {
    while (deadline) {
        pollfd wait_for{.fd = socket, .events = POLLIN};
        const int ready = poll(&wait_for, 1, milliseconds_until(*deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        break;
    }
    std::array<char, 1 << 12> text{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
    iovec part{.iov_base = text.data(), .iov_len = text.size()};
    msghdr message{.msg_iov = &part, .msg_iovlen = 1, .msg_control = control.data(), .msg_controllen = control.size()};
    ssize_t got = 0;
    do {
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;
    Message result{std::string(text.data(), static_cast<std::size_t>(got)), {}};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int descriptor = -1;
            std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            result.descriptors.emplace_back(descriptor);
        }
    }
    return result;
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

/// Where a child writes its answer; its standard output and error are the server's, so that whatever a library
/// prints never mixes with it.
constexpr int answer_descriptor = 3;

using Work = std::function<int(const std::vector<std::string>&, int answer)>;

/// A spare child: it warms itself, says "ready" and takes one request, with its input and output, from the server.
/// Confined before it looks at its input, it reads and answers.
[[noreturn]] void serve_one(pid_t server, const Work& work, const std::function<void()>& prepare,
                            const Confinement& confinement) {
    // A server that ends, with its host, takes its child with it: nobody would read the answer.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server) _exit(1);
    if (prepare) prepare();
    // The C library looks at what standard output is at its first write, which the filter would refuse; a buffer
    // given now spares that.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    send_message(STDIN_FILENO, "ready");
    std::optional<Message> request = receive_message(STDIN_FILENO);
    if (!request) _exit(0);
    if (request->descriptors.size() != 2) _exit(1);
    // Until the server hears this, it holds the request, and gives it to another child if this one dies first.
    if (!send_message(STDIN_FILENO, "took")) _exit(0);
    // The seconds of processor time it may take, and then the arguments for the work.
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < request->text.size();) {
        const std::size_t end = std::min(request->text.find('\0', at), request->text.size());
        fields.push_back(request->text.substr(at, end - at));
        at = end + 1;
    }
    if (fields.empty()) _exit(1);
    const auto seconds = static_cast<rlim_t>(std::max(1L, std::atol(fields.front().c_str())));
    fields.erase(fields.begin());
    setpgid(0, 0);
    dup2(request->descriptors[0].get(), STDIN_FILENO);
    dup2(request->descriptors[1].get(), answer_descriptor);
    // The child leaves without running its destructors, so these are closed here, with all else it may hold.
    close_range(answer_descriptor + 1, ~0U, 0);
    // A damaged file can make the kernel loop for good. The host kills the child when it is out of time; these limits
    // hold even while the host cannot, and the soft one says why it ended.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const rlimit time{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &time);
    if (!confinement.enter()) _exit(1);
    // What the server holds is the server's: the child leaves without running its destructors.
    const auto work_and_leave = [&] {
        const int status = work(fields, answer_descriptor);
        close(answer_descriptor);
        _exit(status);
    };
#if defined(__SANITIZE_ADDRESS__)
    // The work has a thread of its own, whose stack the C library knows without looking it up in a file: the
    // sanitizers look it up when an exception leaves a signal handler. The thread does not end, as the sanitizers
    // would then free a signal stack that the work may have set.
    try {
        std::thread{work_and_leave}.join();
    } catch (const std::system_error&) {
    }
#else
    work_and_leave();
#endif
    _exit(1);
}

/// A child of the server, spare or at work, and how the server hears of it.
struct Child {
    pid_t pid = 0;
    Descriptor pidfd;
    Descriptor socket;  ///< To a spare; closed once it has taken its request.
    bool warm = true;   ///< False for one forked for a request that came while no spare was ready.
    bool ready = false;
};

/// The server's side: it forks spares ahead, so that each warms itself while the host works, and hands each request
/// to a spare that is ready, or else to a child forked for it. It says "started" to the host itself once the child has
/// taken the request, so that a spare that dies before, while it warms itself or waits, loses no request. It ends only
/// when the host has gone: what it cannot do for a request, it says.
class Spares {
public:
    Spares(Work work, std::function<void()> prepare)
        : work_{std::move(work)}, prepare_{std::move(prepare)}, confinement_{answer_descriptor} {}

    int serve() {
        fork_spares();
        if (!send_message(STDIN_FILENO, "ready")) return 0;
        while (true) {
            // A request goes first: a fork costs the server a while. When every spare is still warming itself, as
            // when requests follow each other closely, a child that does not warm itself is quicker than waiting.
            if (pending_ && offered_to_ == 0) {
                auto spare = std::ranges::find_if(spares_, &Child::ready);
                if (spare == spares_.end() && fork_spare(/*warm=*/false)) spare = std::prev(spares_.end());
                if (spare != spares_.end()) {
                    offer(*spare);
                } else if (!refuse()) {
                    return 0;
                }
            }
            fork_spares();
            std::vector<pollfd> wait_for;
            wait_for.push_back({.fd = pending_ ? -1 : STDIN_FILENO, .events = POLLIN});
            for (const Child& spare : spares_) {
                wait_for.push_back({.fd = spare.socket.get(), .events = POLLIN});
                wait_for.push_back({.fd = spare.pidfd.get(), .events = POLLIN});
            }
            for (const Child& child : working_) wait_for.push_back({.fd = child.pidfd.get(), .events = POLLIN});
            if (poll(wait_for.data(), wait_for.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return 1;
            }
            // The host has gone, and takes nothing more.
            if (wait_for[0].revents != 0 && !(pending_ = receive_message(STDIN_FILENO))) return 0;
            // Those at work first: a spare that starts now joins them, and is heard of at the next turn, after the host
            // has heard that it started.
            std::size_t at = 1 + 2 * spares_.size();
            for (auto child = working_.begin(); child != working_.end(); ++at) {
                if (wait_for[at].revents == 0) {
                    ++child;
                    continue;
                }
                const std::string report = "ended " + std::to_string(child->pid) + ' ' + std::to_string(reap(*child));
                child = working_.erase(child);
                if (!send_message(STDIN_FILENO, report)) return 0;
            }
            at = 1;
            for (auto spare = spares_.begin(); spare != spares_.end(); at += 2) {
                const bool ended = wait_for[at + 1].revents != 0;
                // All that it said before it ended counts: a child may take a request and answer it before the
                // server comes to hear that it took it.
                if (wait_for[at].revents != 0 || ended) {
                    if (const std::optional<bool> took = hear_from(*spare)) {
                        if (!*took) return 0;
                        spare = spares_.erase(spare);
                        continue;
                    }
                }
                if (ended) {
                    lose(*spare);
                    reap(*spare);
                    spare = spares_.erase(spare);
                } else {
                    ++spare;
                }
            }
            if (pending_ && losses_ > max_losses && offered_to_ == 0 && !refuse()) return 0;
        }
    }

private:
    static constexpr std::size_t spare_count = 2;
    /// Children that may die before they take a request, before the server gives up on it.
    static constexpr int max_losses = 3;

    /// Spares that die while they warm themselves are replaced at the next request, and not in a loop of forks.
    void fork_spares() {
        for (; spares_.size() < spare_count && forks_left_ > 0; --forks_left_) {
            if (!fork_spare(/*warm=*/true)) forks_left_ = 1;
        }
    }

    bool fork_spare(bool warm) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
        Descriptor ours{ends[0]};
        Descriptor theirs{ends[1]};
        const pid_t server = getpid();
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // The child keeps only its own way to the server: not the host's, nor another child's, nor a request's.
            dup2(theirs.get(), STDIN_FILENO);
            close_range(STDERR_FILENO + 1, ~0U, 0);
            serve_one(server, work_, warm ? prepare_ : std::function<void()>{}, confinement_);
        }
        Descriptor pidfd{static_cast<int>(syscall(SYS_pidfd_open, pid, 0))};
        if (pidfd.get() < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
        spares_.push_back({.pid = pid, .pidfd = std::move(pidfd), .socket = std::move(ours), .warm = warm});
        return true;
    }

    /// Sends the pending request to the spare, which keeps it only once it says it took it. One that cannot be
    /// reached is killed, and the next one takes the request once its end is heard.
    void offer(Child& spare) {
        std::vector<int> descriptors;
        for (const Descriptor& descriptor : pending_->descriptors) descriptors.push_back(descriptor.get());
        offered_to_ = spare.pid;
        spare.ready = false;
        if (!send_message(spare.socket.get(), pending_->text, descriptors)) {
            syscall(SYS_pidfd_send_signal, spare.pidfd.get(), SIGKILL, nullptr, 0);
            spare.socket.reset();
        }
    }

    /// Reads all that the spare has said. True once it took the request, which is then started; false when the host
    /// has gone meanwhile; nothing while it is still a spare.
    std::optional<bool> hear_from(Child& spare) {
        while (spare.socket.get() >= 0) {
            pollfd wait_for{.fd = spare.socket.get(), .events = POLLIN};
            if (poll(&wait_for, 1, 0) <= 0) return std::nullopt;
            const std::optional<Message> said = receive_message(spare.socket.get());
            if (!said) {
                // One that closed its end is dying, and cannot take the request any more.
                spare.socket.reset();
                spare.ready = false;
                lose(spare);
            } else if (said->text == "took" && spare.pid == offered_to_) {
                return start(spare);
            } else if (said->text == "ready" && spare.pid != offered_to_) {
                spare.ready = true;
            }
        }
        return std::nullopt;
    }

    /// The spare has died, or is dying, and whatever it was offered goes to another.
    void lose(const Child& spare) {
        if (spare.pid != offered_to_) return;
        offered_to_ = 0;
        ++losses_;
    }

    /// No child could be had for the request, and the host hears so. False when the host has gone.
    bool refuse() {
        pending_.reset();
        losses_ = 0;
        return send_message(STDIN_FILENO, "refused");
    }

    /// The spare took the request: it is at work, and the host hears of it. False when the host has gone.
    bool start(Child& spare) {
        // The request's descriptors are the child's alone now, and no later spare inherits them.
        pending_.reset();
        offered_to_ = 0;
        losses_ = 0;
        forks_left_ = spare_count;
        spare.socket.reset();
        const int sent[] = {spare.pidfd.get()};
        const bool told = send_message(STDIN_FILENO, "started " + std::to_string(spare.pid), sent);
        working_.push_back(std::move(spare));
        return told;
    }

    static int reap(const Child& child) {
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    Work work_;
    std::function<void()> prepare_;
    const Confinement confinement_;  ///< Each child's, built once.
    std::vector<Child> spares_;
    std::vector<Child> working_;
    std::optional<Message> pending_;
    pid_t offered_to_ = 0;                  ///< The spare that has been sent the pending request, until it takes it.
    int losses_ = 0;                        ///< Children that died holding the pending request, before they took it.
    std::size_t forks_left_ = spare_count;  ///< Warm spares that may yet be forked before the next request.
};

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

std::optional<ChildRun::End> ChildServer::start(Clock::time_point deadline, int stop) {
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
    using enum Heard::What;
    const Heard ready = hear(socket_, patience(start_patience, deadline), stop);
    if (ready.what == message && ready.message.text == "ready") return std::nullopt;
    end();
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

ChildRun ChildServer::run(const std::vector<std::string>& arguments, std::string_view input,
                          std::chrono::milliseconds limit, std::size_t output_limit, int stop) {
    using enum ChildRun::End;
    using What = Heard::What;
    const Clock::time_point deadline = Clock::now() + limit;
    const Descriptor in = input_file(command_[0], input);
    std::string request = std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + '\0';
    for (const std::string& argument : arguments) request += argument + '\0';
    // The ends of children that answered, and so were not waited for.
    forget_reports();
    for (int attempt = 0;; ++attempt) {
        if (server_ == 0) {
            if (const std::optional<ChildRun::End> not_ready = start(deadline, stop)) return {.end = *not_ready};
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw cannot_start(command_[0], errno);
        const Descriptor from_child{ends[0]};
        Descriptor to_host{ends[1]};
        // The child shares the input's offset, which an earlier attempt may have moved.
        lseek(in.get(), 0, SEEK_SET);
        const bool sent = send_message(socket_, request, std::array{in.get(), to_host.get()});
        to_host.reset();
        Heard started = sent ? hear_taken(socket_, patience(server_patience, deadline), stop) : Heard{};
        if (started.what == What::stopped && !started.message.descriptors.empty()) return {.end = stopped};
        if (started.what == What::silent || started.what == What::stopped) {
            // A server that says nothing, stopped say, is of no more use.
            end();
            return {.end = unanswered};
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
        const Descriptor child{std::move(started.message.descriptors[0])};
        const auto kill_child = [&] { syscall(SYS_pidfd_send_signal, child.get(), SIGKILL, nullptr, 0); };
        ChildRun run;
        try {
            run.end = gather(from_child.get(), run.output, deadline, output_limit, stop);
        } catch (...) {
            kill_child();
            end();
            throw;
        }
        if (run.end == exited && !run.output.empty() && !wait_for_end(child.get(), Clock::now())) {
            // It closed its output before it ended, and has answered. Whatever it still does is of no use.
            kill_child();
            return run;
        }
        if (run.end == exited && !wait_for_end(child.get(), deadline)) run.end = out_of_time;
        if (run.end != exited) kill_child();
        // A child's end is reported at once; a server that says nothing has gone astray itself.
        const std::optional<Ended> ended = hear_end_of(socket_, *pid);
        if (!ended) end();
        // A wait status whose low bits are a signal's number says that the signal ended the child.
        take_status(run, ended ? ended->status : SIGKILL);
        return run;
    }
}

int serve_children(const Work& work, const std::function<void()>& prepare) {
    try {
        return Spares{work, prepare}.serve();
    } catch (const host::Error&) {
        // No child could be confined: none reads a file.
        return 1;
    }
}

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
    take_status(run, end_and_reap(child, run.end != exited));
    return run;
}

}  // namespace standin
