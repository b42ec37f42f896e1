#pragma once

#include <stdexcept>

#include "host/guarded_call.hpp"
#include "host/messages.hpp"

namespace orv_cv {

/// Why the user's input cannot be built on.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The guarded host call for a step that can also refuse: that is shown as a message, and counts as a failure.
template <class Step>
auto attempt(Step step) {
    try {
        return host::guarded(step);
    } catch (const Refused& refusal) {
        oli::sd_display_message(refusal.what());
        return decltype(host::guarded(step)){};
    }
}

}  // namespace orv_cv
