#pragma once

#include <variant>
#include <vector>

#include "host/handles.hpp"

namespace standin {

/// What a step made for itself and could not delete. Each is tried once more when the console next comes to rest with
/// no dialog open: after its dialog, and any that its end started, such as a question that returns to a checkpoint.
/// Then it is forgotten, whatever the outcome, so that nothing is deleted later that the user may have made their own.
class Leftovers {
public:
    using Item = std::variant<host::Object, host::Workplane, host::CoordSys>;

    void add(Item item);
    /// Tries each once more and forgets them all. A failure shows the host's error.
    void retry();

private:
    std::vector<Item> items_;
};

}  // namespace standin
