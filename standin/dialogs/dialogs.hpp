#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standin/dialogs/leftovers.hpp"
#include "standin/dialogs/registry.hpp"
#include "standin/dialogs/run.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// The running dialogs: the open one on top of those that wait for it as their subaction or their interrupt.
class Dialogs : public Service<Dialogs> {
public:
    Dialogs();

    /// One typed input: a dialog's name, an end, or something for the open dialog. Throws when nothing can take it.
    void take(const host::Value& input);

    /// A dialog's action function: starts it and gives it the inputs, at once unless a step or a handler is running.
    void call(const std::string& name, const host::List& inputs);

    /// Asks for a start when the current step has returned. Throws for an unknown dialog.
    void request(const std::string& name, host::List inputs = {});
    bool any_requested() const { return !requests_.empty(); }
    void forget_requested() { requests_.clear(); }
    /// Starts those asked for so far. Answers false when one could not start.
    bool start_requested();

    Run* open_run() const { return runs_.empty() ? nullptr : runs_.back().get(); }
    Run* run_of(std::string_view name) const;
    Run* run_of(const host::Dialog& dialog) const;

    /// Lets all runs go without their ends.
    void drop_all();

    Registry registry;
    Leftovers leftovers;

private:
    struct Request {
        std::string name;
        host::List inputs;
    };
    enum class End { ok, cancel, abort };

    void step(const std::function<void()>& work);
    bool start(const Request& request);
    void begin(const Registration& registration);
    void give(const host::Value& input);
    bool end_open_run(End how);
    bool end_open_dialog(End how);
    void follow_open_run();
    void pop();

    std::vector<std::unique_ptr<Run>> runs_;
    std::deque<Request> requests_;
    int steps_running_ = 0;
};

}  // namespace standin
