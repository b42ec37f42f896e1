#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// The commands that change the object tree. One that fails throws and leaves the model as it was; that includes a
// name that its owner already has, an owner that is read-only, and an assembly that would come to lie inside itself.
namespace host {

/// Rigid: first point on first point, first leg on first leg, and the third point fixes the half-plane.
struct MatchThreePoints {
    std::array<gpnt3d, 3> source;
    std::array<gpnt3d, 3> target;
};

/// What takes one coordinate system onto another.
struct ByRefCoordSys {
    CoordSys source;
    CoordSys target;
};

struct Translation {
    gpnt3d by;
};

/// Anticlockwise about the axis, in radians.
struct Rotation {
    gpnt3d point;
    gpnt3d axis;
    double angle;
};

using Motion = std::variant<MatchThreePoints, ByRefCoordSys, Translation, Rotation>;

}  // namespace host

namespace oli {

/// Where the object's own origin and axes lie now.
host::Frame sd_inq_obj_frame(host::Object object);

}  // namespace oli

namespace elan {

void position_pa(host::Object object, const host::Motion& motion);

/// Keeps the object's global position and its handle.
void change_pa_owner(host::Object object, host::Object new_owner);

void change_name_pa(host::Object object, std::string_view name);

void delete_3d(host::Object object);
void delete_3d(host::Workplane workplane);
void delete_3d(host::CoordSys coord_sys);

}  // namespace elan

namespace elan_ui {

/// Without an owner the object goes under the root; without a name the host makes one.
struct NewObject {
    std::optional<host::Object> owner;
    std::optional<std::string> name;
};

/// An empty part, which becomes the current one.
host::Object create_part(const NewObject& part = {});
host::Object create_assembly(const NewObject& assembly = {});

/// A further instance of the source's contents, with its instance attributes, at the source's position moved by the
/// motion. The copy of a part becomes the current one.
host::Object create_multiple_pa(host::Object source, const NewObject& copy, const host::Motion& motion);

}  // namespace elan_ui

namespace frame2_ui {

/// Loads a package's objects under the root. One whose name is taken there gets a number.
void load_package(std::string_view path);

}  // namespace frame2_ui
