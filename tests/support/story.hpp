#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <sys/types.h>

#include "standin/host.hpp"

using namespace testing;

/// The processes that a process has started and not yet seen end.
std::vector<pid_t> child_processes(pid_t parent);

/// Those of a reader's children that draw pictures, and stay for the next: their input is the host's socket.
std::vector<pid_t> drawing_children(pid_t reader);

/// Those of a reader's children that have their input, a file in memory: a spare still waits for its own.
std::vector<pid_t> children_with_input(pid_t reader);

/// A host with the add-on and both modules loaded, worked as a user works it. A test fails if an error was shown that
/// it has not taken with `errors`.
class Story : public Test {
protected:
    using Lines = std::vector<std::string>;

    Story();
    ~Story() override;

    /// Ends the host and starts a fresh one; the test's folder stays.
    void restart();
    void start_bare_host();
    standin::Host& host() { return *host_; }

    /// Types the text, in which "$DIR" stands for the test's own folder.
    void type(std::string_view text);
    host::Value evaluate(std::string_view form);
    /// The form's value as the prompt prints it.
    std::string printed(std::string_view form);

    // What was shown since the last call of each.
    Lines messages() { return std::exchange(messages_, {}); }
    Lines errors() { return std::exchange(errors_, {}); }
    Lines output() { return std::exchange(output_, {}); }

    /// The entry of the message table.
    std::string text(int index);

    /// These are empty when there is none.
    std::string open_dialog();
    std::string open_variable();
    /// A row of the open dialog's panel; empty while it is hidden.
    std::string row(std::string_view variable);

    /// A path in the test's own folder.
    std::string path(std::string_view name = "") const;
    std::string write(std::string_view name, std::string_view contents) const;

    struct Outcome {
        int status;
        std::string output;
    };
    /// Runs a shell command in the test's folder, and waits until nothing holds its standard output open.
    Outcome run_process(const std::string& command) const;

private:
    std::string expanded(std::string_view text) const;

    std::filesystem::path folder_;
    Lines messages_, errors_, output_;
    std::unique_ptr<standin::Host> host_;
};
