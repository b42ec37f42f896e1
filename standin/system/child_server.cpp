#include "standin/system/child_server.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/error.hpp"
#include "standin/system/confinement.hpp"
#include "standin/system/messages.hpp"
#include "standin/system/parallel.hpp"
#include "standin/system/progress.hpp"

namespace standin {
namespace {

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
    if (request->descriptors.size() != 2 && request->descriptors.size() != 3) _exit(1);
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
    // A third is the board on which the work counts how far it has come, for the host to show: mapped now, counting
    // costs the work no call to the system.
    if (request->descriptors.size() == 3) {
        void* board =
            mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, request->descriptors[2].get(), 0);
        if (board != MAP_FAILED) progress::count_on(static_cast<std::atomic<std::uint64_t>*>(board));
    }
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

/// A new thread's first allocations make it an arena of its own, and the C library reads a setting of the system from a
/// file when such an arena first gives memory back; a confined child may open no file. Both are done here, for as many
/// threads as the cores, and the children inherit the arenas and the setting.
void ready_threads() {
    // A loop's thread may start a loop of its own while the others are still at work, so there are a few more.
    const unsigned count = cores() + 2;
    // A thread that has ended leaves its arena to the next, so all hold theirs until each has one. The blocks are
    // left untouched: an arena is made, and gives back, whatever its pages hold.
    std::latch all_hold{count};
    std::vector<std::jthread> threads;
    for (unsigned started = 0; started < count; ++started) {
        threads.emplace_back([&all_hold] {
            constexpr std::size_t below_a_mapping = 100'000;
            std::vector<std::unique_ptr<char[]>> blocks(100);
            for (auto& block : blocks) block.reset(new char[below_a_mapping]);  // NOLINT(*-make-unique)
            all_hold.arrive_and_wait();
        });
    }
}

}  // namespace

int serve_children(const Work& work, const std::function<void()>& prepare, const std::function<void()>& setup) {
    {
        const std::jthread readying{ready_threads};
        if (setup) setup();
    }
    try {
        return Spares{work, prepare}.serve();
    } catch (const host::Error&) {
        // No child could be confined: none reads a file.
        return 1;
    }
}

}  // namespace standin
