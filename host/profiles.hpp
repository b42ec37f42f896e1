#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// 2D geometry. What is drawn as real geometry on a workplane is its profile; a loop inside another is a hole.
namespace ppg_ui {

void circle(host::Workplane workplane, host::gpnt2d center, double radius);

/// Draws the trace of a face that is seen edge-on. That of a plane is one line, along the workplane's normal × the
/// face's normal; that of a cylinder is one arc.
void project(host::Workplane workplane, host::Face face);

/// Deletes all of its 2D geometry.
void delete_2d(host::Workplane workplane);

}  // namespace ppg_ui

namespace oli {

/// Its ends are in global space.
struct Edge2d {
    host::gpnt3d start_pnt;
    host::gpnt3d end_pnt;
    double length;
};

/// What is drawn on a workplane, oldest first. A command, as every selection is.
struct All2d {
    host::Workplane workplane;
};
std::vector<Edge2d> get_selection(const All2d& query);

/// Whether there is a profile, and it consists of closed loops that neither cross nor touch.
bool sd_basic_wp_profile_check_p(host::Workplane workplane);

}  // namespace oli

namespace pers {

/// A check for a dialog's variable: refuses a workplane without a profile.
std::optional<std::string> wp_with_profile_p(host::Workplane workplane);

}  // namespace pers
