#pragma once

#include <vector>

#include "standin/system/service.hpp"

namespace standin {

/// The host's version; and it gives Lisp the text, file and system functions.
class System : public Service<System> {
public:
    System();

    int major_version = 20;
    /// The background jobs that have not been seen to end: only these are reaped, so that no other child's number is
    /// freed, which the host would signal later.
    std::vector<int> jobs;
};

}  // namespace standin
