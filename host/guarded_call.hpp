#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "host/error.hpp"
#include "host/messages.hpp"
#include "host/value.hpp"

namespace frame2 {

/// Throws when the host does not allow commands now.
void check_action_call_allowed();

/// Keeps a guarded call's answer in `frame2::*sd-action-result*`.
void keep_action_result(const host::Value& result);

}  // namespace frame2

namespace host {
namespace detail {

template <class Commands>
auto guard(Commands& commands, bool display) {
    using Answer = std::invoke_result_t<Commands&>;
    using Result = std::conditional_t<std::is_void_v<Answer>, bool, std::optional<Answer>>;
    try {
        frame2::check_action_call_allowed();
        frame2::keep_action_result({});
        if constexpr (std::is_void_v<Answer>) {
            commands();
            return true;
        } else {
            Result result{std::in_place, commands()};
            if constexpr (std::is_constructible_v<Value, const Answer&>) frame2::keep_action_result(*result);
            return result;
        }
    } catch (const Error& error) {
        if (display) oli::sd_display_error(error.what());
        return Result{};
    }
}

}  // namespace detail

/// The guarded host call: runs commands up to the first that fails, and shows the host's text for that one.
/// Yields whether they succeeded or, when they give an answer, that answer in an optional that is empty on failure.
template <class Commands>
auto guarded(Commands commands) {
    return detail::guard(commands, true);
}

/// The same, but a failure shows nothing.
template <class Commands>
auto silently(Commands commands) {
    return detail::guard(commands, false);
}

}  // namespace host
