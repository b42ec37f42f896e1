#pragma once

#include <variant>
#include <vector>

#include "host/handles.hpp"

namespace standin {

/// What a dialog made for itself and could not delete. It is deleted whenever a dialog ends, and kept in mind after
/// that, since a return to a checkpoint taken before can bring it back.
class Leftovers {
public:
    using Item = std::variant<host::Object, host::Workplane, host::CoordSys>;

    void add(Item item);
    /// Deletes those that are in the model, and shows the host's error for each that fails.
    void delete_present();

private:
    std::vector<Item> items_;
};

}  // namespace standin
