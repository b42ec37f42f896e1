#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/error.hpp"
#include "host/value.hpp"

namespace host {

/// As a function's last parameter: all further arguments.
struct Rest {
    List values;

    /// The argument that follows a keyword such as ":title".
    std::optional<Value> find(std::string_view keyword) const {
        if (values.size() % 2 != 0) throw Error{"Each keyword needs a value after it."};
        for (std::size_t i = 0; i < values.size(); i += 2) {
            if (values[i].as<Symbol>().name == keyword) return values[i + 1];
        }
        return std::nullopt;
    }

    /// Throws for any other keyword, which is likely a mistyped one.
    void allow_only(std::initializer_list<std::string_view> keywords) const {
        for (std::size_t i = 0; i < values.size(); i += 2) {
            const std::string keyword = values[i].as<Symbol>().name;
            if (std::ranges::count(keywords, keyword) == 0)
                throw Error{"The keyword " + keyword + " is not known here."};
        }
    }

    /// Nothing when the keyword is missing or its argument is nil.
    template <class T>
    std::optional<T> get(std::string_view keyword) const {
        return find(keyword).value_or(Value()).as<std::optional<T>>();
    }
};

using NativeFunction = std::function<Value(const List& arguments)>;

/// Binds a name, replacing an earlier function. An exception from the function becomes an error of the host's
/// language. A name without a package lies in `orv_cv`. The parameters' names are recorded for the host's debugger; an
/// empty name records an unnamed entry.
void define_native_function(std::string_view name, NativeFunction function, const std::vector<std::string>& parameters);

/// Finds a function by name now and calls it. Throws when there is none or when it fails.
Value call_function(std::string_view name, const List& arguments = {});

namespace detail {

template <class T>
T argument(const List& arguments, std::size_t index) {
    if constexpr (std::same_as<T, Rest>) {
        return {{arguments.begin() + static_cast<std::ptrdiff_t>(index), arguments.end()}};
    } else if constexpr (std::same_as<T, std::string_view>) {
        const auto* text = arguments[index].get_if<std::string>();
        if (!text) throw Error{"Expected a text, not " + plain_text(arguments[index]) + "."};
        return *text;
    } else {
        return arguments[index].as<T>();
    }
}

}  // namespace detail

/// Wraps a typed function in one that checks the number and the types of its arguments.
template <class Result, class... Parameters>
NativeFunction untyped(std::function<Result(Parameters...)> function) {
    return [function = std::move(function)](const List& arguments) {
        constexpr bool open_ended = (std::same_as<std::decay_t<Parameters>, Rest> || ...);
        constexpr std::size_t needed = sizeof...(Parameters) - (open_ended ? 1 : 0);
        const std::size_t given = arguments.size();
        if (given != needed && !(open_ended && given > needed)) {
            throw Error{"Expected " + std::to_string(needed) + " arguments, not " + std::to_string(given) + "."};
        }
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            if constexpr (std::is_void_v<Result>) {
                function(detail::argument<std::decay_t<Parameters>>(arguments, I)...);
                return Value();
            } else {
                return Value(function(detail::argument<std::decay_t<Parameters>>(arguments, I)...));
            }
        }
        (std::index_sequence_for<Parameters...>{});
    };
}

/// Makes a typed function callable by name.
template <class Function>
void define_function(std::string_view name, Function function, const std::vector<std::string>& parameters = {}) {
    define_native_function(name, untyped(std::function{std::move(function)}), parameters);
}

}  // namespace host
