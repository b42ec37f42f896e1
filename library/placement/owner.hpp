#pragma once

#include <functional>
#include <string>

#include "host/variables.hpp"
#include "library/placement/placed_object.hpp"

namespace orv_cv {

/// The row `owner`: the assembly that receives the object. It is never that object or inside it.
class OwnerInput : public host::var::Assembly {
public:
    enum class Need { optional, required };

    OwnerInput(host::Dialog& dialog, PlacedObject placed, Need need = Need::optional);

    /// Proposes the root, if that may be changed.
    void start();
    void mark_modified() const;
    host::Object or_root() const;

private:
    void refuse_own_inside();

    PlacedObject placed_;
};

/// The name with a point and the first number for which it is not taken.
std::string numbered(const std::string& name, const std::function<bool(const std::string&)>& taken);

/// Commands that move the object into the owner and keep its position. It gets a number if its name is taken there.
void move_into(host::Object object, host::Object owner);

}  // namespace orv_cv
