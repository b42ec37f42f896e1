#pragma once

#include <stdexcept>

namespace host {

/// What every host operation throws when it fails. The text is written for the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
