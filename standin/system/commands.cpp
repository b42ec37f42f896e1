/*
 * Keeps the stack of running commands, which a Command joins when built and leaves when destroyed,
 * and the host variables that tell whether one may be called.
 */
#include "standin/system/commands.hpp"

#include "host/error.hpp"
#include "host/events.hpp"
#include "host/globals.hpp"
#include "host/guarded_call.hpp"

namespace standin {
namespace {

constexpr host::Global<bool> action_call_allowed{"frame2::*action-call-allowed*"};
constexpr host::Global<bool> enable_terminate_action_test{"frame2::*enable-terminate-action-test*"};

}  // namespace

Commands::Commands() {
    action_call_allowed.set(true);
    enable_terminate_action_test.set(true);
    frame2::keep_action_result({});
}

Command::Command(std::string_view name) {
    Commands& commands = Commands::get();
    // After fail_nth(2), the first command lowers the count to 1 and runs; the second reaches 0
    // and throws, and later ones run again.
    if (commands.countdown_ > 0 && --commands.countdown_ == 0) {
        throw host::Error{"The command " + std::string{name} + " failed."};
    }
    commands.running_.emplace_back(name);
}

Command::~Command() {
    // A constructor that threw pushed nothing and gets no destructor call, so the pops match if
    // commands end in reverse order.
    Commands::get().running_.pop_back();
}

}  // namespace standin

std::vector<std::string> oli::sd_inq_curr_cmds() {
    return standin::Commands::get().running();
}

void frame2::check_action_call_allowed() {
    if (!standin::action_call_allowed.is_true() && standin::enable_terminate_action_test.is_true()) {
        throw host::Error{"No command can be called now (:sd-call-action-illegal-call)."};
    }
}

void frame2::keep_action_result(const host::Value& result) {
    host::setq("frame2::*sd-action-result*", result);
}
