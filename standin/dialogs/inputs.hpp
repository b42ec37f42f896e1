#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/modelling.hpp"
#include "host/variables.hpp"

// How what is typed becomes a variable's value. An input that does not fit throws an error that says what would.
namespace standin {

host::Value value_from(const host::Row& row, const host::Value& input);

/// The check of the variable's kind and then its own.
host::Refusal refusal_of(const host::Row& row, const host::Value& value);

std::string prompt_for(const host::Row& row);

/// Gathers one positioning: a method's keyword and its arguments.
class PositioningInput {
public:
    struct Method {
        std::string keyword;
        std::string title;
    };
    /// Every method of the host, those that need a mouse included.
    static const std::vector<Method>& methods();
    static bool is_method(std::string_view keyword);

    /// Answers the motion once it is complete. After that, and after an error, it waits for a method again.
    std::optional<host::Motion> take(const host::Value& input);

    std::string prompt() const;

private:
    std::string method_;
    host::List arguments_;
};

}  // namespace standin
