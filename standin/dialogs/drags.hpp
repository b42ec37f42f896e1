#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/drag.hpp"
#include "host/handles.hpp"

namespace standin {

/// The polestars and quickviews of one run's drag variables, which end with it at the latest.
class Drags {
public:
    Drags() = default;
    Drags(const Drags&) = delete;
    Drags& operator=(const Drags&) = delete;
    ~Drags() { clear(); }

    /// Each replaces what the variable had; nothing takes it away.
    void set_polestar(const host::Row& row, const std::optional<oli::Polestar>& polestar);
    void set_quickview(const host::Row& row, std::optional<double> distance);

    void clear();

    /// Tells which way is positive; empty without a polestar.
    std::string hint(const host::Row& row) const;

private:
    std::map<const host::Row*, std::vector<host::Feedback>> arrows_;  ///< The forward one first.
    std::map<const host::Row*, host::Feedback> quickviews_;
};

/// The variable's value, or zero while it is empty.
double distance_of(const host::Row& drag);

}  // namespace standin
