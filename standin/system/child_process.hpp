#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <spawn.h>

#include "standin/system/messages.hpp"

namespace standin {

/// Sets `attributes`, just initialised, so that a program starts with no signal blocked and every handler at its
/// default, since the host's are its own; `flags` are set beside those.
void set_default_signals(posix_spawnattr_t& attributes, short flags = 0);

/// How a program run on input that the host does not trust ended.
struct ChildRun {
    /// `unanswered`: a server said nothing of the child in time, or was stopped while it said nothing.
    enum class End { exited, killed, out_of_time, too_much_output, stopped, unanswered };
    End end = End::exited;
    int status = 0;  ///< The exit status, or the signal that ended it.
    std::string output;
};

/// A child that stays and takes inputs in turn: each is written to its standard input as the decimal size of its
/// bytes, a line break and the bytes; it answers each on the descriptor that it answers on. It lives until the host
/// ends it, and is signalled through a descriptor of its process.
struct ChildSession {
    int pid = 0;
    Descriptor process;
    Descriptor input;   ///< The host's end of the child's standard input.
    Descriptor output;  ///< The host's end of what it answers on.
};

/// A program that stays running and forks a fresh child of itself for each input, so that a run costs a fork rather
/// than the start of a program. Only the children touch the input, and only they may die of it; a server that has
/// ended all the same is started again, and waited for, at the next run. It ends with this object, or with the host,
/// and is signalled and reaped through a descriptor of its process, never by its number.
class ChildServer {
public:
    /// Starts nothing yet: that waits for the first run.
    explicit ChildServer(std::vector<std::string> command);
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;
    ~ChildServer();

    /// Runs a fresh child of the server with these arguments, in a process group of its own, with the input as its
    /// standard input, and gathers what it writes on the descriptor that it answers on. Past the time limit, or once
    /// it has written more than `output_limit` bytes, it is killed; it never outlives the call. Once `stop` can be
    /// read, the child is killed and the run ends as `stopped`; or, while the server has yet to say that a child took
    /// the input, the server is killed and the run ends as `unanswered`. A child that closes its output while it still
    /// runs has answered: it is killed, and its run ends as `exited` with the status 0 without waiting for its end. The
    /// child may take as many seconds of processor time as the limit allows. A `board` is shared with the child, which
    /// counts on it how far it has come. Throws a `host::Error` when no server or child can be started.
    ChildRun run(const std::vector<std::string>& arguments, std::string_view input, std::chrono::milliseconds limit,
                 std::size_t output_limit, int stop = -1, int board = -1);

    /// Starts a fresh child of the server with these arguments that stays for many inputs, as `run` starts one for a
    /// single input, with the processor time of the limit for all of them, and counting on the `board` for all of
    /// them; or says how the start ended when no child took it in time.
    std::variant<ChildSession, ChildRun::End> start_session(const std::vector<std::string>& arguments,
                                                            std::chrono::milliseconds limit, int stop = -1,
                                                            int board = -1);

    /// Sends the session's child an input, and gathers its answer until `whole` says that what came is all of it, the
    /// child closes its output, the time limit, the output limit or a stop, as `run` does. A child that answered in
    /// whole goes on; otherwise it has been killed and its end heard, and the run says how it ended.
    ChildRun ask(ChildSession& session, std::string_view input, std::chrono::milliseconds limit,
                 std::size_t output_limit, const std::function<bool(std::string_view output)>& whole, int stop = -1);

    /// Whether the session's child has ended, of itself or killed.
    static bool has_ended(const ChildSession& session);

    /// Kills the session's child, and answers its wait status as the server reports it: that of a SIGKILL when it
    /// says nothing.
    int end_session(ChildSession& session);

    /// Starts the server without waiting for it, so that it readies itself while the host does other work and the
    /// first run finds it ready. What goes wrong is said by that run.
    void start_early();

    /// The server's process, or 0 while none runs.
    int pid() const { return server_; }

private:
    /// A child that took a request, and the host's end of its answers.
    struct Taken {
        int pid = 0;
        Descriptor process;
        Descriptor output;
    };
    /// Hands the request, with the descriptor of its input, to a fresh child; or says how that ended when no child
    /// took it in time. Starts the server when none runs.
    std::variant<Taken, ChildRun::End> hand_over(const std::string& request, int input,
                                                 std::chrono::steady_clock::time_point deadline, int stop, int board);

    /// Starts the server, unless it was started early, and waits until it is ready. Otherwise says how the run ends:
    /// `stopped`, or `unanswered` when it said nothing by the deadline.
    std::optional<ChildRun::End> start(std::chrono::steady_clock::time_point deadline, int stop);
    void launch();
    void end();
    /// Reads what the server said of children that were not waited for.
    void forget_reports();

    std::vector<std::string> command_;
    int server_ = 0;
    int server_pidfd_ = -1;
    int socket_ = -1;
    bool ready_ = false;  ///< The server has said that it is ready.
};

}  // namespace standin
