#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/system/service.hpp"

namespace standin {

/// Knows which commands are running, and can make one fail for a test.
class Commands : public Service<Commands> {
public:
    Commands();

    const std::vector<std::string>& running() const { return running_; }

    /// Makes the nth command from now fail before it does anything; 0 takes that back.
    void fail_nth(int n) { countdown_ = n; }
    bool failure_pending() const { return countdown_ > 0; }
    /// How many commands from now the pending failure comes; 0 when none is pending.
    int nth_pending() const { return countdown_; }

private:
    friend class Command;
    std::vector<std::string> running_;
    int countdown_ = 0;
};

/// The first line of every command of host/: marks it as running for as long as it lives.
class Command {
public:
    explicit Command(std::string_view name);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command();
};

}  // namespace standin
