#pragma once

#include <compare>
#include <cstdint>

namespace host {

enum class HandleKind { object, face, edge, workplane, coord_sys, checkpoint, feedback };

/// Names something that the host owns. Two handles are equal exactly when they name the same thing. A handle survives
/// a change of owner and a return to a checkpoint and is never reused; an operation on a dead one throws.
template <HandleKind Kind>
struct Handle {
    std::uint64_t id;
    auto operator<=>(const Handle&) const = default;
};

using Object = Handle<HandleKind::object>;  ///< An instance of a part or an assembly.
using Face = Handle<HandleKind::face>;      ///< A face of one instance.
using Edge = Handle<HandleKind::edge>;      ///< An edge of one instance.
using Workplane = Handle<HandleKind::workplane>;
using CoordSys = Handle<HandleKind::coord_sys>;  ///< A coordinate system inside a part.
using Checkpoint = Handle<HandleKind::checkpoint>;
using Feedback = Handle<HandleKind::feedback>;  ///< Something drawn for the user that is not in the model.

}  // namespace host
