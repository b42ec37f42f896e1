#pragma once

#include <cassert>

namespace standin {

/// A part of the stand-in that the free functions of host/ must reach. `Host` owns one of each; `get` finds it.
template <class Derived>
class Service {
public:
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    static Derived& get() {
        assert(living_ != nullptr);
        return static_cast<Derived&>(*living_);
    }

protected:
    Service() {
        assert(living_ == nullptr);
        living_ = this;
    }
    ~Service() { living_ = nullptr; }

private:
    static inline Service* living_ = nullptr;
};

}  // namespace standin
