#include "standin/dialogs/dialogs.hpp"

#include <utility>

#include "host/functions.hpp"
#include "host/input.hpp"
#include "standin/console/console.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/system/events.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

using host::DialogKind;

bool is_subaction(const Run* run) {
    return run && run->definition().kind == DialogKind::subaction;
}

}  // namespace

Dialogs::Dialogs() {
    host::define_function("oli::sd-call-dialog", oli::sd_call_dialog);
}

/// The one place where the host runs a dialog's code. An exception from there aborts that dialog, and only that.
void Dialogs::step(const std::function<void()>& work) {
    ++steps_running_;
    const bool completed = showing_errors([&] {
        work();
        follow_open_run();
    });
    if (!completed && open_run()) showing_errors([this] { end_open_dialog(End::abort); });
    if (Run* run = open_run()) run->panel().print_changes();
    --steps_running_;
}

void Dialogs::take(const host::Value& input) {
    const auto* symbol = input.get_if<host::Symbol>();
    const std::string word = symbol && !symbol->name.starts_with(':') ? symbol->name : "";
    const bool ends = word == "ok" || word == "cancel" || word == "abort";
    if (!word.empty() && !ends) return call(word, {});
    if (!open_run()) throw host::Error{"No dialog is open to take " + Lisp::print(input) + ". Type help for a list."};
    step([&] {
        if (!ends) return give(input);
        end_open_dialog(word == "ok" ? End::ok : word == "cancel" ? End::cancel : End::abort);
    });
}

void Dialogs::give(const host::Value& input) {
    Run& run = *open_run();
    if (is_subaction(&run) && !run.has_keyword(input) && runs_.end()[-2]->has_keyword(input)) {
        run.end(host::DialogEnd::cancel);
        pop();
    }
    open_run()->take(input);
}

void Dialogs::call(const std::string& name, const host::List& inputs) {
    request(name, inputs);
    if (steps_running_ == 0 && !Events::get().raising()) start_requested();
}

void Dialogs::request(const std::string& name, host::List inputs) {
    if (registry.find(name).definition.kind == DialogKind::subaction) {
        throw host::Error{name + " is a subaction: only a button of another dialog starts it."};
    }
    requests_.push_back({name, std::move(inputs)});
}

bool Dialogs::start_requested() {
    bool all_started = true;
    for (const Request& request : std::exchange(requests_, {})) all_started = start(request) && all_started;
    return all_started;
}

bool Dialogs::start(const Request& request) {
    const Registration registration = registry.find(request.name);
    // An interrupt dialog makes room only for another; a terminating one needs all of it.
    const auto in_the_way = [&] {
        const Run* run = open_run();
        return run && (registration.definition.kind == DialogKind::terminating ||
                       run->definition().kind == DialogKind::interrupt);
    };
    bool refused = false;
    while (in_the_way() && !refused) step([&] { refused = !end_open_dialog(End::ok); });
    if (refused) {
        Screen::get().error(request.name + " cannot start while " + open_run()->definition().name + " is open.");
        return false;
    }

    const std::size_t waiting = runs_.size();
    const auto first_step = [&] { step([&] { begin(registration); }); };
    request.inputs.empty() ? first_step() : Console::get().with_queued_text(first_step);
    for (const host::Value& input : request.inputs) {
        if (runs_.size() <= waiting) break;
        Console::get().with_queued_text([&] { showing_errors([&] { take(input); }); });
    }
    return true;
}

void Dialogs::begin(const Registration& registration) {
    auto run = std::make_unique<Run>(registration);
    if (open_run() && !is_subaction(run.get())) open_run()->pass(Step::interrupted);
    if (!runs_.emplace_back(std::move(run))->start()) pop();
}

/// Does what the open run has asked for in its step: its own end, or a subaction.
void Dialogs::follow_open_run() {
    while (Run* run = open_run()) {
        if (run->requested_end) {
            end_open_run(*run->requested_end == host::DialogEnd::ok ? End::ok : End::cancel);
        } else if (const auto subaction = run->awaited_subaction()) {
            begin(registry.find(*subaction));
            if (open_run() == run) run->subaction_returned();
        } else {
            return;
        }
    }
}

bool Dialogs::end_open_run(End how) {
    Run& run = *open_run();
    if (how == End::abort) {
        run.abort();
    } else if (!run.end(how == End::ok ? host::DialogEnd::ok : host::DialogEnd::cancel)) {
        return false;
    }
    const bool returns = is_subaction(&run) && how == End::ok;
    pop();
    if (returns) open_run()->subaction_returned();
    return true;
}

bool Dialogs::end_open_dialog(End how) {
    while (is_subaction(open_run())) {
        if (!end_open_run(how)) return false;
    }
    return end_open_run(how);
}

void Dialogs::pop() {
    // The run is off the stack before its dialog's destructor runs commands.
    std::unique_ptr<Run> ended = std::move(runs_.back());
    runs_.pop_back();
    const bool continues = open_run() && !is_subaction(ended.get());
    ended.reset();
    if (continues) open_run()->pass(Step::continued);
}

void Dialogs::drop_all() {
    std::exchange(runs_, {}).clear();
}

Run* Dialogs::run_of(std::string_view name) const {
    for (const auto& run : runs_) {
        if (run->definition().name == name) return run.get();
    }
    return nullptr;
}

Run* Dialogs::run_of(const host::Dialog& dialog) const {
    for (const auto& run : runs_) {
        if (&run->dialog() == &dialog) return run.get();
    }
    return nullptr;
}

}  // namespace standin

using standin::Dialogs;

void host::define_dialog(const DialogDefinition& definition, DialogFactory make) {
    Dialogs::get().registry.define(definition, std::move(make));
}

bool oli::sd_call_dialog(std::string_view name) {
    return standin::showing_errors([&] { Dialogs::get().request(std::string{name}); });
}

void frame2::terminate(host::Dialog& dialog, host::DialogEnd end) {
    if (standin::Run* run = Dialogs::get().run_of(dialog)) run->requested_end = end;
}

void pers::sd_set_variable_status(host::Row& row, const host::Value& value) {
    if (standin::Run* run = Dialogs::get().run_of(row.dialog())) run->set(row, value);
}

void pers::value_to_gui(const host::Row& row) {
    if (standin::Run* run = Dialogs::get().run_of(row.dialog())) run->panel().send(row);
}

void pers::set_prompt_variable(const host::Row& row) {
    if (standin::Run* run = Dialogs::get().run_of(row.dialog())) run->ask_next(row);
}
