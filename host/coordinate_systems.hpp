#pragma once

#include <cstdint>
#include <optional>

#include "host/geometry.hpp"
#include "host/handles.hpp"

namespace elan_ui {

struct NewCoordSys {
    host::Object owner;  ///< A part; the coordinate system moves with it.
    host::gpnt3d point;
    host::gpnt3d w_axis;
    std::optional<host::gpnt3d> u_axis;  ///< The host chooses one when there is none.
};

/// It gets the default size and colour.
host::CoordSys pos_create_coordinate_system(const NewCoordSys& coord_sys);

void set_default_size_coordinate_system(double size);
void set_default_color_coordinate_system(std::uint32_t rgb);

}  // namespace elan_ui

namespace oli {

double sd_inq_coord_sys_default_size();

/// Where it lies now.
host::Frame sd_inq_coord_sys_elem_value(host::CoordSys coord_sys);

}  // namespace oli
