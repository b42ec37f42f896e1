#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dialog.hpp"

namespace standin {

struct Registration {
    host::DialogDefinition definition;
    host::DialogFactory make;
    /// The subactions that its buttons start, as (button, subaction).
    std::vector<std::pair<std::string, std::string>> subaction_buttons;
};

/// The dialogs that the modules have defined, and what outlives their runs.
class Registry {
public:
    Registry();

    /// Derives the dialog's functions and transition keys from its declaration.
    void define(const host::DialogDefinition& definition, host::DialogFactory make);

    /// Throws for an unknown name; the case does not matter.
    const Registration& find(std::string_view name) const;

    std::vector<host::DialogDefinition> toolbox() const;
    std::vector<host::DialogDefinition> subactions() const;
    /// ":button in dialog" for each button that starts the subaction.
    std::vector<std::string> buttons_starting(std::string_view subaction) const;

    /// The last values of persistent variables, by dialog and variable.
    std::map<std::pair<std::string, std::string>, host::Value> kept_values;

private:
    std::vector<Registration> registrations_;
};

}  // namespace standin
