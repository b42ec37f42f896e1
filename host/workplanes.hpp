#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/geometry.hpp"
#include "host/handles.hpp"

namespace elan_ui {

struct NewWorkplane {
    host::gpnt3d origin;
    host::gpnt3d normal;
    std::optional<host::gpnt3d> u_dir;  ///< The host chooses one when there is none.
};

/// An empty workplane under the root, which becomes the current one.
host::Workplane create_workplane(const NewWorkplane& workplane);

/// The rectangle over which the workplane's border is displayed at least.
void wp_prop(host::Workplane workplane, host::gpnt2d min_size_p1, host::gpnt2d min_size_p2);

}  // namespace elan_ui

namespace elan {

void current_wp(host::Workplane workplane);

/// The point in the current workplane's coordinates. Fails unless it lies in that workplane's plane.
host::gpnt2d measure_pt_2d(host::gpnt3d point);

}  // namespace elan

namespace oli {

std::optional<host::Workplane> sd_inq_curr_wp();
std::optional<host::Workplane> sd_pathname_to_wp(std::string_view path);
std::string sd_inq_obj_pathname(host::Workplane workplane);

/// Its origin and its unit w and u directions.
host::Frame sd_inq_wp_frame(host::Workplane workplane);

}  // namespace oli

namespace ppg_ui {

enum class GeometryMode { real, construction };

/// The kind of 2D geometry that is drawn from now on.
void geometry_mode(GeometryMode mode);

}  // namespace ppg_ui
