#pragma once

#include <array>
#include <vector>

#include "heat_exchanger/pipe_around_box/chain.hpp"

// The pipe's centre line. It keeps one radius off the box and climbs evenly, by one pitch for the whole perimeter.
// Working it out changes nothing in the model.
namespace orv_cv {

struct Winding {
    host::gpnt3d climbdir;  ///< A unit vector.
    double piperad;
    double pitch;
    double turns;
};

/// The points through which the pipe runs over a blend.
using Arc = std::array<host::gpnt3d, 5>;

/// A straight line over a side, and the arc over the blend that follows.
struct Leg {
    host::gpnt3d start;
    Arc arc;  ///< The line ends at its first point.

    host::gpnt3d tangent() const { return oli::sd_vec_normalize(arc.front() - start); }
};

struct Turn {
    std::vector<Leg> legs;
    double gap;  ///< The stretch of the start face that is left, from the last arc straight on to the next turn.
};

/// Refuses a start at the very end of its side, and faces that do not run along the climb direction.
Turn turn_around(const std::vector<Link>& chain, host::gpnt3d startpnt, const Winding& winding);

}  // namespace orv_cv
