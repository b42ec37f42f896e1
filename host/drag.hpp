#pragma once

#include "host/geometry.hpp"
#include "host/variables.hpp"

// What a drag variable shows in the viewports: its handle, the polestar, and its quickview, which is the profile of a
// workplane extruded by the dragged distance. The host removes both when the dialog ends, in whatever way.
namespace oli {

/// A line with an arrow at either end and a disc in the middle. Distances along `dir` are positive.
struct Polestar {
    host::gpnt3d origin;
    host::gpnt3d dir;
};

/// Replaces the variable's polestar. A pick of it chooses the variable.
void sd_create_polestar(const host::var::Drag& drag, const Polestar& polestar);

/// Does nothing when the variable has none.
void sd_delete_polestar(const host::var::Drag& drag);

}  // namespace oli

namespace pers {

/// Makes the quickview anew, at the variable's value. The host also makes one when the variable is chosen.
void sd_modify_quickview(const host::var::Drag& drag);

/// Does nothing when the variable has none.
void sd_delete_quickview(const host::var::Drag& drag);

}  // namespace pers
