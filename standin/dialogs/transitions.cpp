/*
 * Decides which steps have a panel update and under what key each is filed. The kind of a row
 * gives its steps; from these follow whether the row takes input and the list of transitions that
 * Registry::define registers. Run::pass builds its keys with the same key_of, so a changed pattern
 * changes both sides together.
 */
#include "standin/dialogs/transitions.hpp"

#include <map>
#include <string_view>

#include "host/strings.hpp"

namespace standin {
namespace {

using enum Step;

// An empty answer also means that the row has no keyword, as takes_input relies on it. Kinds not
// named here get the default steps and hence a keyword.
std::vector<Step> steps_of(host::RowKind kind) {
    using host::RowKind;
    switch (kind) {
        case RowKind::separator:
        case RowKind::subtitle:
        case RowKind::label:
        case RowKind::image:
            return {};
        case RowKind::push:
        case RowKind::expand:
            return {chosen};
        case RowKind::toggle:
            return {chosen, switched_on, switched_off, not_ok, cancelled};
        case RowKind::file_name:
            return {chosen, checking, asked_again, accepted, not_ok, cancelled};
        default:
            return {chosen, accepted, not_ok, cancelled};
    }
}

}  // namespace

bool takes_input(const host::Row& row) {
    return !steps_of(row.kind()).empty();
}

std::vector<Transition> transitions_of(const host::DialogDefinition& definition, const host::Dialog& dialog) {
    std::vector<Transition> transitions{{entry},       {Step::exit}, {end_deferred},
                                        {interrupted}, {continued},  {first_prompt}};
    // The same condition under which Run::go_on passes this step.
    if (definition.completion_button) transitions.push_back({completion_focus});
    transitions.insert(transitions.end(), {{option_given}, {option_refused}});
    for (const host::Row* row : dialog.rows()) {
        for (const Step step : steps_of(row->kind())) transitions.push_back({step, row->declaration().name});
    }
    return transitions;
}

host::Value key_of(const std::string& dialog, const Transition& transition) {
    using host::Symbol;
    // These two keys are lists of the dialog and an action, not names composed from a pattern.
    if (transition.step == interrupted)
        return host::List{Symbol{dialog}, Symbol{"frame2::action-interrupt-by-iaction"}};
    if (transition.step == continued) return host::List{Symbol{dialog}, Symbol{"frame2::action-continue-from-iaction"}};

    // Every other step needs an entry, because at throws for one that is absent.
    static const std::map<Step, std::string_view> patterns{
        {entry, "{dialog}_entry"},
        {Step::exit, "{dialog}_exit"},
        {end_deferred, "{dialog}-end->top-prompt"},
        {first_prompt, "{dialog}-init->top-prompt"},
        {completion_focus, "{dialog}->complete-button-focus"},
        {option_given, "{dialog}-top-prompt->top-opt"},
        {option_refused, "{dialog}-top-opt->top-opt-error"},
        {chosen, "{dialog}-top-opt->{variable}"},
        {accepted, "{dialog}-{variable}->top-prompt"},
        {switched_on, "on-{dialog}-{variable}->top-prompt"},
        {switched_off, "off-{dialog}-{variable}->top-prompt"},
        {not_ok, "{dialog}-{variable}->top-prompt-not-ok"},
        {cancelled, "{dialog}-{variable}-cancelled->top-opt"},
        {checking, "dummy-{dialog}-{variable}->check"},
        {asked_again, "{dialog}-check-{variable}->repeat"},
    };
    // For dialog "box", variable "size" and the step chosen, this gives "box-top-opt->{variable}",
    // and the next line makes it pers::box-top-opt->size.
    const std::string named = oli::sd_string_replace(patterns.at(transition.step), "{dialog}", dialog);
    return Symbol{"pers::" + oli::sd_string_replace(named, "{variable}", transition.variable)};
}

}  // namespace standin
