#pragma once

#include "standin/system/service.hpp"

namespace standin {

/// The host's version; and it gives Lisp the text, file and system functions.
class System : public Service<System> {
public:
    System();

    int major_version = 20;
};

}  // namespace standin
