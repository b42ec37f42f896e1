/*
 * Carries one dialog from its precondition to its end, driven by typed input. The row whose input
 * is awaited is in open_, which is null at the top prompt, while next_ holds a row to be opened
 * afterwards. Input goes through take, which either chooses a row, cancelling the open one, or
 * feeds the open one; an accepted value is stored and closes the row, and go_on then opens what
 * has been queued. Each step is reported through pass, so that the panel follows.
 */
#include "standin/dialogs/run.hpp"

#include <algorithm>
#include <utility>

#include "host/functions.hpp"
#include "standin/dialogs/dialogs.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

using host::Row;
using host::RowKind;
using host::Symbol;
using host::Value;

// A row can answer to several keywords. An expand row named "more" has :more, :more_expand and
// :more_shrink; a positioning row has its own and those of the positioning methods.
std::vector<Run::Keyword> titled_keywords_of(const Row& row) {
    if (!takes_input(row)) return {};
    const std::string own = ":" + row.declaration().name;
    const std::string title = title_shown(row);
    if (row.kind() == RowKind::expand) {
        return {{own, title}, {own + "_expand", title + ": open"}, {own + "_shrink", title + ": close"}};
    }
    std::vector<Run::Keyword> keywords{{own, title}};
    if (row.kind() == RowKind::positioning) {
        for (const auto& [keyword, method] : PositioningInput::methods()) {
            keywords.push_back({keyword, std::string{title}.append(": ").append(method)});
        }
    }
    return keywords;
}

std::vector<std::string> keywords_of(const Row& row) {
    std::vector<std::string> keywords;
    for (Run::Keyword& keyword : titled_keywords_of(row)) keywords.push_back(std::move(keyword.keyword));
    return keywords;
}

Value keyword_of(const Row& row) {
    return Symbol{":" + row.declaration().name};
}

}  // namespace

// The panel is built from the two members before it, so their order in the class matters.
Run::Run(const Registration& registration)
    : definition_{registration.definition}, dialog_{registration.make()}, panel_{definition_, *dialog_} {}

// The run counts as begun only once the precondition has allowed it; until then abort does
// nothing. Kept values are restored before the initial action, which can therefore see and replace
// them.
bool Run::start() {
    if (!dialog_->precondition()) return false;
    begun_ = true;
    pass(Step::entry);
    const auto& kept = Dialogs::get().registry.kept_values;
    for (Row* row : dialog_->rows()) {
        const auto value = kept.find({definition_.name, row->declaration().name});
        if (value != kept.end()) row->store_value(value->second);
    }
    dialog_->initial_action();
    pass(Step::first_prompt);
    go_on();
    return true;
}

/// Outside code can add GUI updates; their errors are their own, and don't abort the dialog.
void Run::pass(Step step, const Row* row) {
    // Without a row the variable is empty, which suits the steps of the dialog as a whole: their
    // keys don't contain one.
    const Transition transition{step, row ? row->declaration().name : ""};
    showing_errors([&] { host::call_function("pers::run-gui-updates", {key_of(definition_.name, transition)}); });
}

// The first row that lists the keyword is taken.
Row* Run::row_for(const Value& keyword) const {
    const auto* symbol = keyword.get_if<Symbol>();
    if (!symbol) return nullptr;
    for (Row* row : dialog_->rows()) {
        if (std::ranges::count(keywords_of(*row), symbol->name) > 0) return row;
    }
    return nullptr;
}

// Positioning is tested first, since its method keywords lead row_for to a row as well and would
// otherwise choose it afresh. Any other open row takes whatever is not a keyword of the dialog as
// its value, except :top-prompt, which leaves the input.
void Run::take(const Value& input) {
    Row* chosen = row_for(input);
    if (open_ && open_->kind() == RowKind::positioning && (!chosen || chosen == open_)) {
        take_positioning(input);
    } else if (open_ && !chosen && input != Symbol{":top-prompt"}) {
        take_value(input);
    } else {
        // A subaction's button is a toggle: pressed again, it only leaves the subaction.
        const bool released = awaited_subaction() && chosen && chosen->declaration().next == open_->declaration().name;
        cancel_input();
        pass(Step::option_given);
        if (chosen && !released) {
            choose(*chosen, input);
        } else if (!chosen && input != Symbol{":top-prompt"}) {
            Screen::get().error("Invalid input " + Lisp::print(input) +
                                ": give a keyword of the dialog. Type help for them.");
            pass(Step::option_refused);
        }
    }
    go_on();
}

void Run::choose(Row& row, const Value& keyword) {
    const host::Declaration& declared = row.declaration();
    if (!declared.enabled) {
        Screen::get().error(declared.title + " is disabled now.");
        return pass(Step::option_refused);
    }
    if (row.kind() == RowKind::push) {
        declared.action(*dialog_);
    } else if (row.kind() == RowKind::expand) {
        // The plain keyword inverts the present state, while the longer ones set it. For an open
        // row "more", :more closes it and :more_expand leaves it open.
        row.store_value(keyword == keyword_of(row) ? !row : keyword.as<Symbol>().name.ends_with("_expand"));
        declared.after_input(*dialog_);
    } else {
        // Called before the row is opened, so that an error thrown here does not leave it waiting
        // for input.
        declared.before_input(*dialog_);
        open_ = &row;
        positioning_ = {};
        dragged_.reset();
        if (row.kind() == RowKind::drag) drags_.set_quickview(row, distance_of(row));
    }
    pass(Step::chosen, &row);
    // Push and expand rows are complete at once and don't open, so what follows them is chosen
    // here and not in accept.
    if (!open_) {
        choose_next_after(row);
    } else if (row.kind() == RowKind::positioning) {
        // The row may have been chosen by a method's keyword, which then starts that method right
        // away. The row's own keyword is ignored there.
        take_positioning(keyword);
    }
}

void Run::take_value(const Value& input) {
    const Row& row = *open_;
    Value value;
    try {
        value = value_from(row, input);
    } catch (const host::Error& error) {
        // Input that can't be converted leaves the row open for another try and passes no step.
        return Screen::get().error("Invalid input for " + row.declaration().title + ". " + error.what());
    }
    pass(Step::checking, &row);
    const host::Refusal refusal = refusal_of(row, value);
    if (!refusal) return accept(value);

    Screen::get().error(*refusal);
    // A refused range value ends the input without calling cancelled. Other rows stay open, and
    // the step passed below tells the two cases apart.
    if (row.kind() == RowKind::range) open_ = nullptr;
    pass(open_ ? Step::asked_again : Step::not_ok, &row);
}

void Run::take_positioning(const Value& input) {
    if (input == keyword_of(*open_)) return;
    bool moved = false;
    showing_errors([&] {
        const std::optional<host::Motion> motion = positioning_.take(input);
        if (!motion) return;
        const std::optional<host::Object> object = open_->declaration().moves();
        if (!object) throw host::Error{"There is nothing to position yet."};
        elan::position_pa(*object, *motion);
        moved = true;
    });
    // Kept outside showing_errors, so that an error from the dialog's after_input is let out and
    // not shown as a wrong input.
    if (moved) accept(true);
}

void Run::drag_to(const Row& row, double distance) {
    // The host may still report a drag whose row is no longer open; such a call is ignored.
    if (open_ != &row) return;
    // The distance is only remembered. The row gets its value when the input is accepted, or from
    // end on OK.
    dragged_ = distance;
    drags_.set_quickview(row, distance);
}

// Needs an open row. It is closed before anything else happens, so the dialog's after_input
// already runs at the top prompt.
void Run::accept(const Value& value) {
    Row& row = *std::exchange(open_, nullptr);
    row.store_value(value);
    row.declaration().after_input(*dialog_);
    pass(row.kind() != RowKind::toggle ? Step::accepted : value ? Step::switched_on : Step::switched_off, &row);
    choose_next_after(row);
}

// Changes a row without opening it: no step is passed and no next variable is chosen. A nil value
// skips the check, so a row can be cleared.
void Run::set(Row& row, const Value& value) {
    if (const host::Refusal refusal = value ? refusal_of(row, value) : std::nullopt)
        return Screen::get().error(*refusal);
    row.declaration().before_input(*dialog_);
    row.store_value(value);
    row.declaration().after_input(*dialog_);
}

void Run::cancel_input() {
    const Row* row = std::exchange(open_, nullptr);
    if (!row) return;
    row->declaration().cancelled(*dialog_);
    pass(Step::cancelled, row);
}

void Run::choose_next_after(const Row& row) {
    const host::Declaration& declared = row.declaration();
    run_callbacks(":" + declared.name);
    // A next variable that after_input asked for stands unless the declaration names one. The
    // first empty row of next_if_empty goes before both: with next "a" and candidates "b", filled,
    // and "c", empty, "c" is asked for.
    if (!declared.next.empty()) next_ = &row_named(*dialog_, declared.next);
    for (const std::string& name : declared.next_if_empty) {
        const Row& candidate = row_named(*dialog_, name);
        if (!candidate) return ask_next(candidate);
    }
}

/// Opens the variable that is to be asked for next, or else comes to the top prompt.
void Run::go_on() {
    // Loops because push and expand rows finish at once and may queue another. The queue is
    // cleared before choosing, so that choose can fill it again.
    while (next_ && !requested_end) {
        const Value keyword = keyword_of(*std::exchange(next_, nullptr));
        // The queued row must take input, since row_for finds rows by their keywords alone.
        choose(*row_for(keyword), keyword);
    }
    if (!open_ && definition_.completion_button) pass(Step::completion_focus);
}

std::optional<std::string> Run::awaited_subaction() const {
    if (!open_ || open_->kind() != RowKind::subaction) return std::nullopt;
    return open_->declaration().subaction;
}

// The open row must be the one that waits for the subaction, as accept uses it unchecked. It gets
// an empty value.
void Run::subaction_returned() {
    accept({});
    go_on();
}

bool Run::end(host::DialogEnd how) {
    // On OK an unfinished drag counts as finished where it is. This has to precede cancel_input,
    // which would drop it.
    if (open_ && dragged_ && how == host::DialogEnd::ok) accept(*dragged_);
    // If the end is deferred, a request left standing would keep go_on from opening rows.
    requested_end.reset();
    // Accepting the drag may have queued a row, which must not open any more.
    next_ = nullptr;
    cancel_input();
    for (const Row* row : dialog_->rows()) {
        const host::Declaration& declared = row->declaration();
        // Persistent values are kept on cancel too, and even when the end is then deferred.
        if (declared.persistent) Dialogs::get().registry.kept_values[{definition_.name, declared.name}] = row->value();
    }
    if (how == host::DialogEnd::cancel) {
        dialog_->cancel_action();
    } else {
        if (definition_.completion_button && !ok_allowed()) return defer_end();
        dialog_->ok_action();
        drags_.clear();
        // The OK action has already run at this point; a callback can still keep the dialog open.
        if (run_callbacks(":after-ok-action") == Symbol{":defer-dialog-termination"}) return defer_end();
    }
    pass(Step::exit);
    return true;
}

// Stops at the first required row that is empty, so the callbacks are asked only when nothing is
// missing. A nil answer from them keeps the dialog open.
bool Run::ok_allowed() {
    for (const Row* row : dialog_->rows()) {
        const host::Declaration& declared = row->declaration();
        if (declared.required && !*row) {
            Screen::get().error(declared.title + " is missing: give :" + declared.name + " first, or cancel.");
            return false;
        }
    }
    return static_cast<bool>(run_callbacks(":before-ok-action"));
}

bool Run::defer_end() {
    run_callbacks(":after-ok-action-defer-termination");
    pass(Step::end_deferred);
    return false;
}

void Run::abort() {
    // The exchange makes a second call do nothing. The steps below are guarded one by one, so that
    // an error in one doesn't keep the others from running.
    if (!std::exchange(begun_, false)) return;
    showing_errors([this] { cancel_input(); });
    showing_errors([this] { dialog_->exception_action(); });
    run_callbacks(":exception");
    pass(Step::exit);
}

/// True when there are none. A callback's error is its own: it is shown and counts as nil.
Value Run::run_callbacks(const std::string& kind) {
    host::List arguments{Symbol{definition_.name}, Symbol{kind}};
    if (!host::call_function("pers::dialog-callbacks-exist-p", arguments)) return true;
    host::List values;
    for (const Row* row : dialog_->rows()) {
        const RowKind row_kind = row->kind();
        if (row_kind == RowKind::separator || row_kind == RowKind::subtitle || row_kind == RowKind::push ||
            row_kind == RowKind::expand || row_kind == RowKind::subaction) {
            continue;
        }
        // Keywords and values alternate in one flat list, as in a Lisp property list: :a, its
        // value, :b, its value.
        values.insert(values.end(), {keyword_of(*row), row->value()});
    }
    arguments.emplace_back(values);
    Value answer;
    showing_errors([&] { answer = host::call_function("pers::call-dialog-callbacks", arguments); });
    return answer;
}

// Subaction rows are left out of this list, though row_for still accepts their keywords.
std::vector<Run::Keyword> Run::titled_keywords() const {
    std::vector<Keyword> keywords;
    for (const Row* row : dialog_->rows()) {
        if (row->kind() != RowKind::subaction)
            std::ranges::copy(titled_keywords_of(*row), std::back_inserter(keywords));
    }
    return keywords;
}

std::vector<std::string> Run::keywords() const {
    std::vector<std::string> keywords;
    for (Keyword& keyword : titled_keywords()) keywords.push_back(std::move(keyword.keyword));
    return keywords;
}

std::string Run::prompt() const {
    if (!open_) return definition_.title;
    return open_->kind() == RowKind::positioning ? positioning_.prompt() : prompt_for(*open_) + drags_.hint(*open_);
}

}  // namespace standin
