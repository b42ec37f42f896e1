#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialog.hpp"

namespace standin {

struct Registration {
    host::DialogDefinition definition;
    host::DialogFactory make;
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

    /// The last values of persistent variables, by dialog and variable.
    std::map<std::pair<std::string, std::string>, host::Value> kept_values;

private:
    std::vector<Registration> registrations_;
};

}  // namespace standin
