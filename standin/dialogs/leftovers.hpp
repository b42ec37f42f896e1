#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "host/handles.hpp"

namespace standin {

struct Contents;
struct Member;
struct CoordinateSystem;

/// What a step made for itself and could not delete. Each is tried once more when the console next comes to rest with
/// no dialog open: after its dialog, and any that its end started, such as a question that returns to a checkpoint.
/// Then it is forgotten, whatever the outcome, so that nothing is deleted later that the user may have made their own.
class Leftovers {
public:
    using Item = std::variant<host::Object, host::Workplane, host::CoordSys>;

    /// Keeps it as it is now, which is what the step left.
    void add(Item item);
    /// Deletes each that is still as its step left it, in the same place, and forgets them all. A failure shows the
    /// host's error; one that has changed is the user's, and that is shown as an error too.
    void retry();

private:
    /// An item and what it was when its step left it. The model changes no value in place, so what is done to the
    /// item since shows as a value other than the one kept here.
    struct Left {
        Item item;
        std::optional<host::Object> owner;     ///< Of an object or workplane; for a coordinate system, its part.
        std::shared_ptr<const Member> member;  ///< Its entry in the owner: name, contents and placement.
        std::vector<std::shared_ptr<const Contents>> held;  ///< Its contents and all that lie below them.
        std::shared_ptr<const CoordinateSystem> coord_sys;
        bool current = false;  ///< The current workplane.

        /// Whether it is now as it was left, and where.
        bool as_left(const Left& now) const;
    };

    static Left as_it_is(const Item& item);

    std::vector<Left> items_;
};

}  // namespace standin
