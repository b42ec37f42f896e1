/*
 * Takes inputs one by one, hands each to Lisp or to the dialogs, and then lets everything it set
 * off run out. Typed input and queued text share one reading loop but differ in what follows each
 * input: typed input is followed by the full settling, queued text only by the start of requested
 * dialogs. A question reads its answer from the same reader as the typed input.
 */
#include "standin/console/console.hpp"

#include <utility>

#include "host/files.hpp"
#include "host/functions.hpp"
#include "host/input.hpp"
#include "standin/console/model_commands.hpp"
#include "standin/dialogs/dialogs.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/pdm/peer.hpp"
#include "standin/system/events.hpp"
#include "standin/system/scope_exit.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

// Handlers that start dialogs or queue text without end must not keep the user from typing.
constexpr int most_rounds = 1000;

/// `read` is what the input reads as, when the reader has read it already.
void take(const std::string& input, const std::optional<host::Value>& read, Console::Echo echo) {
    // A form goes to Lisp even while a dialog is open; other input, such as `12.5`, goes to the
    // dialogs unless it is `help`.
    if (input.starts_with('(')) {
        if (echo == Console::Echo::nothing) return read ? Lisp::evaluate_read(*read) : Lisp::load(input);
        const auto printed = read ? Lisp::evaluate_read_for_prompt(*read) : Lisp::evaluate_for_prompt(input);
        if (printed) Screen::get().line(*printed);
        return;
    }
    const host::Value value = read ? *read : Lisp::read(input);
    if (value == host::Symbol{"help"}) return show_help();
    Dialogs::get().take(value);
}

}  // namespace

Console::Console() {
    for (const char* name : {"oli::sd-put-buffer", "mei::put-buffer"}) host::define_function(name, oli::sd_put_buffer);
    define_model_commands();
    define_model_inquiries();
}

void Console::run(InputReader& reader, Echo echo) {
    typed_ = &reader;
    take_all(reader, echo, &Console::come_to_rest);
    typed_ = nullptr;
    Screen::get().location.clear();
}

void Console::run_file(const std::string& path) {
    showing_errors([&] {
        InputReader reader{host::read_text_file(path), path};
        run(reader);
    });
}

void Console::take_all(InputReader& reader, Echo echo, void (Console::*after_each)()) {
    for (bool more = true; more;) {
        showing_errors([&] {
            std::optional<std::string> input;
            {
                // Runs also when `next` throws, so that the error is shown with the location
                // already updated. Queued text gets the location of the typed input.
                const ScopeExit locate{[&] { Screen::get().location = typed_ ? typed_->location() : ""; }};
                input = reader.next();
            }
            // A throwing `next` skips this line and `more` stays true, so reading goes on after an
            // error; only the end of the input stops the loop.
            more = input.has_value();
            if (input) take(*input, reader.value(), echo);
        });
        if (more) (this->*after_each)();
    }
}

void Console::start_requested_dialogs() {
    if (!Dialogs::get().start_requested()) start_failed_ = true;
}

void Console::take_queued_text() {
    InputReader reader{std::move(queued_.front())};
    // The text leaves the queue before it is taken, because its own forms may queue more.
    queued_.pop_front();
    take_all(reader, Echo::nothing, &Console::start_requested_dialogs);
}

void Console::with_queued_text(const std::function<void()>& step) {
    // With A waiting, a step that queues B and C has just these two taken. If B queues D, the
    // count of 2 is used up before D, and the queue ends as A, D.
    std::deque<std::string> waiting = std::exchange(queued_, {});
    step();
    for (std::size_t count = queued_.size(); count > 0; --count) take_queued_text();
    queued_.insert(queued_.begin(), waiting.begin(), waiting.end());
}

void Console::come_to_rest() {
    // Each queued text counts as a round too, so a text that keeps queueing itself also reaches
    // the limit.
    for (int round = 0; round < most_rounds; ++round) {
        start_failed_ = false;
        start_requested_dialogs();
        while (!queued_.empty() && ++round < most_rounds) take_queued_text();
        Peer::get().deliver();
        // A handler would only ask for the same dialog again.
        if (!start_failed_) Events::get().raise(oli::Event::interactive);
        if (queued_.empty() && !Dialogs::get().any_requested()) {
            if (!Dialogs::get().open_run()) Dialogs::get().leftovers.retry();
            return;
        }
    }
    // Both are emptied, or the next input would start the same chain again.
    queued_.clear();
    Dialogs::get().forget_requested();
    Screen::get().error("Event handlers or queued texts keep each other going; what they asked for last is dropped.");
}

bool Console::ask(const oli::Question& question) {
    Screen::get().line("== " + question.title + " ==");
    Screen::get().message(question.text);
    Screen::get().line("  :yes " + question.push_1 + "   :no " + question.push_2);
    asking_ = true;
    const ScopeExit answered{[this] { asking_ = false; }};
    const std::optional<std::string> input = typed_ ? typed_->next() : std::nullopt;
    if (!input) return false;
    const std::optional<host::Value>& read = typed_->value();
    const host::Value answer = !input->starts_with(':') ? host::Value() : read ? *read : Lisp::read(*input);
    if (answer == host::Symbol{":yes"}) return true;
    // `:no` is used up, but any other input, such as `12.5`, is put back to be taken as the next
    // input, and the question counts as refused.
    if (answer != host::Symbol{":no"}) typed_->unread();
    return false;
}

std::string Console::prompt() const {
    const Run* run = Dialogs::get().open_run();
    return (asking_ ? ":yes or :no" : run ? run->prompt() : "conduva") + "> ";
}

}  // namespace standin

void oli::sd_put_buffer(std::string_view text) {
    standin::Console::get().queue(text);
}

bool oli::sd_display_question(const Question& question) {
    return standin::Console::get().ask(question);
}
