/*
 * Keeps the defined dialogs and derives from each declaration what the host needs to drive it.
 * Defining a dialog makes one sample from its factory, reads the rows, defines functions named
 * after the dialog and its variables, and registers one panel update per transition; the sample is
 * then dropped. Those functions capture names, not dialogs, and look up the current run when they
 * are called, so they work for run after run. The lookups at the end read the same list of
 * registrations.
 */
#include "standin/dialogs/registry.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "host/functions.hpp"
#include "host/strings.hpp"
#include "standin/dialogs/description.hpp"
#include "standin/dialogs/dialogs.hpp"
#include "standin/dialogs/transitions.hpp"
#include "standin/lisp/lisp.hpp"

namespace standin {
namespace {

using host::Symbol;

// The included file is the initialiser itself, so it has to consist of string literals.
constexpr const char* registry_source =
#include "standin/dialogs/registry.lisp.inc"
    ;

const std::string& name_of(const Registration& registration) {
    return registration.definition.name;
}

/// Does something to a dialog's panel, if the dialog is running.
template <class Update>
auto on_panel(const std::string& dialog, Update update) {
    // Copies its captures, because the function is kept by the host long after define has
    // returned. The run is looked up at each call; when there is none, the call does nothing.
    return [=] {
        if (Run* run = Dialogs::get().run_of(dialog)) update(run->panel());
    };
}

void define_input_tools(const std::string& dialog, const std::string& variable) {
    const std::string prefix = "pers::" + dialog + "-" + variable;
    host::define_function(prefix + "-show-input-tool",
                          on_panel(dialog, [=](Panel& panel) { panel.show_file_browser(variable); }));
    host::define_function(prefix + "-hide-input-tool",
                          on_panel(dialog, [](Panel& panel) { panel.hide_file_browser(); }));
}

/// What the host calls while the mouse moves a drag handle.
void define_drag_callback(const std::string& dialog, const std::string& variable) {
    // The row is searched for in the running dialog, as the sample that declared it no longer
    // exists by then.
    const auto follow = [=](double distance) {
        if (Run* run = Dialogs::get().run_of(dialog)) run->drag_to(row_named(run->dialog(), variable), distance);
    };
    // The debugger shows the callback's parameters as the framework's own: the value, an unnamed entry and the offset.
    host::define_function("pers::" + dialog + "-set-dragged-" + variable, follow,
                          {"pers::internal-value", "", "pers::tx"});
}

void define_update_function(const std::string& dialog, const std::vector<std::string>& variables) {
    const auto update = [=](const host::Value& keyword) {
        // Variables are matched with a colon in front, so the variable "size" answers to :size. An
        // unknown keyword throws even when the dialog is not running.
        const auto variable =
            std::ranges::find_if(variables, [&](const std::string& name) { return keyword == Symbol{":" + name}; });
        if (variable == variables.end())
            throw LispError{"The ECASE key value " + Lisp::print(keyword) + " is illegal."};
        // The panel function is called on the spot, which is why it may capture the iterator by
        // reference.
        on_panel(dialog, [&](Panel& panel) { panel.refresh_dependents(*variable); })();
    };
    host::define_function("pers::" + dialog + "-update-dependent-variables", update, {"pers::variable-keyword"});
}

/// What the action function records for the debugger: the argument list and the cells, or else the variables.
std::vector<std::string> action_names(const host::DialogDefinition& definition, std::vector<std::string> variables) {
    // Without cells the variables stay in the order of the rows. With cells both are merged and
    // sorted by the part after the last colon, so "pers::b" comes between "a" and "c".
    if (definition.cells.empty()) return variables;
    std::vector<std::string> cells = std::move(variables);
    cells.insert(cells.end(), definition.cells.begin(), definition.cells.end());
    // For a name without a colon rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    const auto unqualified = [](const std::string& cell) { return std::string_view{cell}.substr(cell.rfind(':') + 1); };
    std::ranges::sort(cells, {}, unqualified);
    // Added after sorting, so that the unnamed entry for the argument list stays in front.
    cells.insert(cells.begin(), "");
    return cells;
}

void define_functions(const Registration& registration, const host::Dialog& declared) {
    const std::string& name = name_of(registration);
    std::vector<std::string> variables;
    for (const host::Row* row : declared.rows()) {
        if (takes_input(*row)) variables.push_back(row->declaration().name);
        if (row->kind() == host::RowKind::file_name) define_input_tools(name, row->declaration().name);
        if (row->kind() == host::RowKind::drag) define_drag_callback(name, row->declaration().name);
    }
    host::define_function(
        name, [name](const host::Rest& inputs) { Dialogs::get().call(name, inputs.values); },
        action_names(registration.definition, variables));
    host::define_function("pers::" + name + "-install-function", [name](const host::Rest& /*parameters*/) {
        Run* run = Dialogs::get().run_of(name);
        // When the dialog is not running, a new one is made for this call alone and destroyed at
        // the end of the statement.
        run ? run->dialog().install() : Dialogs::get().registry.find(name).make()->install();
    });
    if (!variables.empty()) define_update_function(name, variables);
}

std::vector<std::pair<std::string, std::string>> subaction_buttons_of(const host::Dialog& declared) {
    std::vector<std::pair<std::string, std::string>> buttons;
    for (const host::Row* row : declared.rows()) {
        const host::Declaration& declaration = row->declaration();
        if (row->kind() == host::RowKind::subaction) {
            // The button is called by what follows the prefix. The cut goes by length alone, so
            // the names of subaction rows must begin with that prefix.
            buttons.emplace_back(declaration.name.substr(host::var::subaction_variable_prefix.size()),
                                 declaration.subaction);
        }
    }
    return buttons;
}

Symbol evaluator_of(host::DialogKind kind) {
    using enum host::DialogKind;
    return {kind == terminating ? "frame2::terminateal"
            : kind == interrupt ? "frame2::interrupt"
                                : "frame2::subaction"};
}

}  // namespace

// Loading here puts the Lisp source in place before the first dialog can be defined.
Registry::Registry() {
    Lisp::load(registry_source);
}

// Defining a name again replaces the registration where it stands, so the order of the toolbox
// does not change. A run under way keeps its own copy of the old definition and its own dialog.
void Registry::define(const host::DialogDefinition& definition, host::DialogFactory make) {
    const std::unique_ptr<host::Dialog> declared = make();
    const std::string& name = definition.name;
    auto place = std::ranges::find(registrations_, name, name_of);
    // Growing the vector may move its elements, so the iterator has to be taken anew from emplace.
    if (place == registrations_.end()) place = registrations_.emplace(place);
    *place = {definition, std::move(make), subaction_buttons_of(*declared)};
    define_functions(*place, *declared);

    host::List updates;
    for (const Transition& transition : transitions_of(definition, *declared)) {
        // The transition is captured by value because the update outlives this loop.
        const std::function update = on_panel(name, [transition](Panel& panel) { panel.update(transition); });
        // The key must equal the one that Run::pass builds for the same step; both get it from
        // key_of.
        updates.emplace_back(std::pair{key_of(name, transition), Lisp::get().make_function(host::untyped(update))});
    }
    host::call_function("pers::register-dialog", {Symbol{name}, evaluator_of(definition.kind), updates});
    bind_row_symbols(definition, *declared);
    host::List ui_data{Symbol{name}};
    const host::List description = panel_description(definition, *declared);
    // The description is appended item by item, giving one flat list that starts with the dialog's
    // name.
    ui_data.insert(ui_data.end(), description.begin(), description.end());
    host::call_function("pers::set-dialog-ui-data", ui_data);
}

// Only the name asked for is put in lower case. A dialog is found only if its definition's name is
// in lower case already.
const Registration& Registry::find(std::string_view name) const {
    const auto found = std::ranges::find(registrations_, oli::sd_string_downcase(name), name_of);
    if (found == registrations_.end())
        throw host::Error{"There is no dialog " + std::string{name} + ". Type help for a list."};
    return *found;
}

std::vector<host::DialogDefinition> Registry::toolbox() const {
    std::vector<host::DialogDefinition> definitions;
    for (const Registration& registration : registrations_) {
        if (registration.definition.kind != host::DialogKind::subaction) definitions.push_back(registration.definition);
    }
    return definitions;
}

// The complement of toolbox: each registration appears in exactly one of the two lists.
std::vector<host::DialogDefinition> Registry::subactions() const {
    std::vector<host::DialogDefinition> definitions;
    for (const Registration& registration : registrations_) {
        if (registration.definition.kind == host::DialogKind::subaction) definitions.push_back(registration.definition);
    }
    return definitions;
}

std::vector<std::string> Registry::buttons_starting(std::string_view subaction) const {
    std::vector<std::string> buttons;
    for (const Registration& registration : registrations_) {
        for (const auto& [button, started] : registration.subaction_buttons) {
            // Both sides are put in lower case, since a declaration may spell the subaction's name
            // in another case than the caller.
            if (oli::sd_string_downcase(started) == oli::sd_string_downcase(subaction)) {
                buttons.push_back(":" + button + " in " + name_of(registration));
            }
        }
    }
    return buttons;
}

}  // namespace standin
