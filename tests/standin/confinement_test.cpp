/*
 * Checks against real processes that a child run by standin::ChildServer is cut off from the
 * system and can still hand back its answer. Each test makes a Probe, which owns one server, and
 * gives it a word such as "thread" or "flood" for what the child is to try; the ChildRun that
 * comes back holds the end, the status and the output. Runs on one Probe share its server, so a
 * "thread" run after a failure shows that the server still works. The last test also watches a
 * waiting child through /proc while a second thread is blocked in the run.
 */
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "standin/system/child_process.hpp"
#include "standin/system/scope_exit.hpp"
#include "tests/support/story.hpp"

namespace {

using namespace std::chrono_literals;
using Confinement = Story;

// When the file cannot be opened the error text comes back in parentheses, so a failed expectation
// shows the reason. Files under /proc report a size of 0, so it reads until nothing more comes
// instead of asking for the size.
std::string contents_of(const std::string& file) {
    const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "(" + std::string{strerror(errno)} + ")";
    std::string contents;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(in, buffer, sizeof buffer)) > 0;)
        contents.append(buffer, static_cast<std::size_t>(got));
    close(in);
    return contents;
}

/// The probe's children are confined by the same code as the reader's, and started with the same environment.
class Probe {
public:
    Probe() = default;

    // Limits are 60 seconds and 1 << 20 bytes, 1 MiB, of output. stop is a descriptor that ends
    // the run once there is something to read from it; -1 is no descriptor.
    standin::ChildRun run(const std::vector<std::string>& arguments, int stop = -1) {
        return server_.run(arguments, "input", 60s, 1 << 20, stop);
    }
    standin::ChildRun run(const std::vector<std::string>& arguments, std::string_view input,
                          std::chrono::milliseconds limit, std::size_t output_limit) {
        return server_.run(arguments, input, limit, output_limit);
    }
    // Equal values before and after a run show that the server was not replaced by a new one.
    int pid() const { return server_.pid(); }

private:
    standin::ChildServer server_{{CONDUVA_PROBE, std::to_string(getpid())}};
};

TEST_F(Confinement, AReadingChildIsRefusedWhatATakenOverOneWouldTryAndItsServerServesTheNext) {
    using enum standin::ChildRun::End;
    // The key that seals this user's packages, which a taken-over child could seal its own packages with.
    type(R"((make-box "/box" 0,0,0 1,1,1) (save-package "/box" "$DIR/box.pkg"))");
    const std::string key = path(".config/seal-key");
    // Without this the first case below might name a file that does not exist, and its refusal
    // would say nothing about the key.
    ASSERT_TRUE(std::filesystem::exists(key));
    Probe probe;
    ASSERT_EQ(probe.run({"thread"}).output, "ok 4\ndone");
    const int server = probe.pid();
    const std::vector<std::vector<std::string>> refused = {{"open", key},
                                                           {"open", path("box.pkg")},
                                                           {"open", "/proc/self/status"},
                                                           {"socket"},
                                                           {"start"},
                                                           {"fork"},
                                                           {"signal-parent"},
                                                           {"limit"},
                                                           {"map-executable"},
                                                           {"make-executable"},
                                                           {"share-input"},
                                                           {"clone-namespace"},
                                                           {"uname"},
                                                           {"sysinfo"}};
    for (const std::vector<std::string>& call : refused) {
        const standin::ChildRun run = probe.run(call);
        // SIGSYS is what the kernel sends when a seccomp filter kills a forbidden call. A call
        // that merely failed would let the child go on and exit, so the end and the status
        // together tell a refusal from an error or a crash.
        EXPECT_EQ(run.end, killed) << call[0] << ": " << run.output;
        EXPECT_EQ(run.status, SIGSYS) << call[0];
        // Threads and signals to itself are the child's, and the next child is served by the same server.
        EXPECT_EQ(probe.run({"thread"}).output, "ok 4\ndone") << call[0];
    }
    EXPECT_EQ(probe.pid(), server);
}

TEST_F(Confinement, AChildHandsBackItsOutputOrHowItEnded) {
    using enum standin::ChildRun::End;
    Probe probe;
    // More than a pipe holds in both directions, which would deadlock a host that wrote and read in turn.
    const std::string input(3 << 20, 'x');
    // The input is 3 MiB and the output limit 8 MiB, so the whole copy fits.
    standin::ChildRun run = probe.run({"copy"}, input, 60s, 8 << 20);
    EXPECT_EQ(run.end, exited);
    EXPECT_EQ(run.output, input);

    run = probe.run({"crash"}, "", 60s, 1 << 20);
    EXPECT_EQ(run.end, killed);
    EXPECT_EQ(run.status, SIGSEGV);

    // One that hangs, and one that hangs after closing its output without an answer.
    for (const char* hanging : {"wait", "close-and-wait"}) {
        // The second word shows that the end of the output alone does not end a run: the child
        // must end as well, or the time runs out.
        EXPECT_EQ(probe.run({hanging}, "", 300ms, 1 << 20).end, out_of_time) << hanging;
    }
    run = probe.run({"flood"}, "", 60s, 1 << 20);
    EXPECT_EQ(run.end, too_much_output);
    EXPECT_LE(run.output.size(), 1U << 20);
    // The server outlived them all.
    EXPECT_EQ(probe.run({"thread"}).output, "ok 4\ndone");
    // Making a server for a program that does not exist does not throw; the error comes with the
    // run.
    standin::ChildServer missing{{"/no/such/program"}};
    EXPECT_THROW(missing.run({}, "", 60s, 1 << 20), host::Error);
}

TEST_F(Confinement, WhatAChildPrintsNeverReachesItsAnswer) {
    Probe probe;
    // Three rounds on one server, so printed text left over from one child would show up in the
    // answer of the next.
    for (int round = 0; round < 3; ++round) {
        const standin::ChildRun run = probe.run({"print"});
        EXPECT_EQ(run.output, "ok 7\nprinted");
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(Confinement, AChildShowsItsFilterAndKnowsNoHome) {
    // Set before the Probe is made, so its absence in the child means that it was removed. The
    // asserts on HOME and CONDUVA_CONFIG_DIR serve the same end.
    setenv("XDG_CONFIG_HOME", path("xdg").c_str(), 1);
    const standin::ScopeExit unset{[] { unsetenv("XDG_CONFIG_HOME"); }};
    ASSERT_NE(getenv("HOME"), nullptr);
    ASSERT_NE(getenv("CONDUVA_CONFIG_DIR"), nullptr);
    Probe probe;
    ASSERT_EQ(probe.run({"thread"}).output, "ok 4\ndone");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const standin::ScopeExit closed{[&] {
        close(ends[0]);
        close(ends[1]);
    }};
    // The child that answered may not have ended yet; the others wait for their input.
    const int server = probe.pid();
    const auto reading = [server] { return children_with_input(server); };
    const std::vector<pid_t> earlier = reading();
    standin::ChildRun waited;
    // run blocks until the child has ended, so it gets a thread of its own; waited is read only
    // after the join.
    std::thread host{[&] { waited = probe.run({"wait"}, ends[0]); }};
    pid_t child = 0;
    for (const auto patience = std::chrono::steady_clock::now() + 60s;
         child == 0 && std::chrono::steady_clock::now() < patience;) {
        for (const pid_t candidate : reading()) {
            if (std::ranges::find(earlier, candidate) == earlier.end()) child = candidate;
        }
    }
    std::string status, environment;
    // Mode 2 in the Seccomp line means that a filter is in force.
    if (child != 0) {
        // Its filter is in place once its input is: it is set up before the work starts.
        for (int tries = 0; tries < 600 && status.find("Seccomp:\t2") == std::string::npos; ++tries) {
            status = contents_of("/proc/" + std::to_string(child) + "/status");
            std::this_thread::sleep_for(10ms);
        }
        environment = contents_of("/proc/" + std::to_string(child) + "/environ");
    }
    // One byte makes ends[0] readable, which ends the run as stopped although the child still
    // waits.
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    host.join();
    ASSERT_NE(child, 0);
    EXPECT_THAT(status, HasSubstr("Seccomp:\t2\n"));
    EXPECT_THAT(status, HasSubstr("NoNewPrivs:\t1\n"));
    std::vector<std::string> variables;
    // Entries end with a NUL: "A=1\0B=2\0" gives A=1 and B=2. If the last one has none, find gives
    // npos, min brings it down to the size, and the loop ends.
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = std::min(environment.find('\0', at), environment.size());
        variables.push_back(environment.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_THAT(variables, Contains("LD_BIND_NOW=1"));
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "CONDUVA_CONFIG_DIR=", "PATH="}) {
        EXPECT_THAT(variables, Not(Contains(StartsWith(name))));
    }
    EXPECT_EQ(waited.end, standin::ChildRun::End::stopped);
}

}  // namespace
