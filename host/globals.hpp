#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/error.hpp"
#include "host/value.hpp"

namespace host {

/// Nothing when the global is unset.
std::optional<Value> symbol_value(std::string_view name);
/// Whether it is set, without converting what it holds.
bool is_bound(std::string_view name);
void setq(std::string_view name, const Value& value);

/// A global that lives in the host, where generated menus and settings share it. It is unset, nil or holds a value.
/// Reading one that holds another type than T throws.
template <class T>
class Global {
public:
    constexpr explicit Global(std::string_view name) : name_{name} {}

    bool is_set() const { return is_bound(name_); }
    bool is_nil() const { return symbol_value(name_) == std::optional{Value()}; }
    bool is_true() const { return static_cast<bool>(held()); }

    /// Nothing when it is unset or nil.
    std::optional<T> get() const {
        try {
            return held().template as<std::optional<T>>();
        } catch (const Error& error) {
            throw Error{std::string{name_} + ": " + error.what()};
        }
    }

    /// Throws when it is unset or nil.
    T value() const {
        if (auto found = get()) return *std::move(found);
        throw Error{std::string{name_} + " has no value."};
    }

    void set(const T& value) const { setq(name_, Value(value)); }
    void set_nil() const { setq(name_, Value()); }

private:
    Value held() const { return symbol_value(name_).value_or(Value()); }

    std::string_view name_;
};

}  // namespace host
