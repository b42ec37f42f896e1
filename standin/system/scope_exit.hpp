#pragma once

#include <utility>

namespace standin {

/// Runs a function when the scope is left, in whatever way.
template <class Function>
class ScopeExit {
public:
    explicit ScopeExit(Function function) : function_{std::move(function)} {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { function_(); }

private:
    Function function_;
};

}  // namespace standin
