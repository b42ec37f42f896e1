/*
 * Creates coordinate systems in parts, reads them back as global frames, and keeps the default
 * size and colour for new ones. A new system copies the defaults of the moment, so changing them
 * later leaves existing systems as they are. Each is stored in its part's body, in the part's own
 * space, and so follows the part when that is moved.
 */
#include "host/coordinate_systems.hpp"

#include "standin/model/edits.hpp"
#include "standin/model/elements.hpp"
#include "standin/model/settings.hpp"

using namespace standin;

namespace elan_ui {

host::CoordSys pos_create_coordinate_system(const NewCoordSys& coord_sys) {
    return Model::command("pos_create_coordinate_system", [&](Model& model) {
        const ModelSettings& settings = ModelSettings::get();
        const Transform global = Transform::onto(coord_sys.point, coord_sys.w_axis, coord_sys.u_axis);
        // The part's placement is taken off the global frame: with the part moved by 10 along x, a
        // point at x = 12 is stored at x = 2.
        const Transform local = model.at(coord_sys.owner).placement.inverse() * global;
        const Id id = model.new_id();
        edit_body<PartBody>(model, coord_sys.owner, [&](PartBody& part) {
            part.coordinate_systems.set(id, {local, settings.coord_sys_size, settings.coord_sys_colour});
        });
        return Elements::get().coord_sys(coord_sys.owner, id);
    });
}

void set_default_size_coordinate_system(double size) {
    const Command command{"set_default_size_coordinate_system"};
    if (geometry::checked(size) <= 0) throw host::Error{"The size of a coordinate system must be above zero."};
    ModelSettings::get().coord_sys_size = size;
}

void set_default_color_coordinate_system(std::uint32_t rgb) {
    const Command command{"set_default_color_coordinate_system"};
    ModelSettings::get().coord_sys_colour = rgb;
}

}  // namespace elan_ui

namespace oli {

double sd_inq_coord_sys_default_size() {
    return ModelSettings::get().coord_sys_size;
}

host::Frame sd_inq_coord_sys_elem_value(host::CoordSys coord_sys) {
    return Elements::get().at(coord_sys).global().frame();
}

}  // namespace oli
