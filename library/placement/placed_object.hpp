#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <utility>

#include "host/faces.hpp"
#include "host/objects.hpp"

namespace orv_cv {

/// Tells the rows of a dialog which object it is placing at the moment, if any.
class PlacedObject {
public:
    template <std::invocable Function>
    PlacedObject(Function find) : find_{std::move(find)} {}

    std::optional<host::Object> get() const { return find_(); }

    /// Whether that is the placed object or lies anywhere in it.
    bool holds(host::Object object) const {
        const std::optional<host::Object> placed = get();
        std::optional<host::Object> above = object;
        while (above && above != placed) above = oli::sd_inq_parent_obj(*above);
        return above.has_value();
    }
    bool holds(host::Face face) const { return holds(oli::sd_inq_parent_obj(face)); }

private:
    std::function<std::optional<host::Object>()> find_;
};

}  // namespace orv_cv
