#pragma once

#include <string>
#include <vector>

#include "host/dialog.hpp"
#include "host/variables.hpp"

namespace standin {

/// The steps of a dialog's state machine at which its panel is brought up to date.
enum class Step {
    entry,
    exit,
    end_deferred,
    interrupted,
    continued,
    first_prompt,
    completion_focus,
    option_given,
    option_refused,
    // Those of one variable:
    chosen,
    accepted,
    switched_on,
    switched_off,
    not_ok,
    cancelled,
    checking,
    asked_again,
};

struct Transition {
    Step step;
    std::string variable;
};

/// Whether the row has a keyword.
bool takes_input(const host::Row& row);

/// Those of a dialog that have a GUI update, in the order of their registration.
std::vector<Transition> transitions_of(const host::DialogDefinition& definition, const host::Dialog& dialog);

/// The key in `frame2::*gui-update-table*`.
host::Value key_of(const std::string& dialog, const Transition& transition);

}  // namespace standin
