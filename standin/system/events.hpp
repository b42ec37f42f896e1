#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/events.hpp"
#include "standin/system/service.hpp"

namespace standin {

class Events : public Service<Events> {
public:
    Events();

    /// Calls the handlers in the order of their subscription. One that fails shows an error; nothing is thrown.
    /// Handlers may run commands, but those do not raise the same event again.
    void raise(oli::Event event);

    bool raising() const { return !raising_.empty(); }
    std::vector<std::string>& handlers(oli::Event event) { return handlers_[event]; }

private:
    std::map<oli::Event, std::vector<std::string>> handlers_;
    std::vector<oli::Event> raising_;
};

}  // namespace standin
