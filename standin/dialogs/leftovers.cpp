#include "standin/dialogs/leftovers.hpp"

#include <algorithm>
#include <utility>

#include "host/temporary.hpp"
#include "standin/dialogs/dialogs.hpp"
#include "standin/model/elements.hpp"
#include "standin/system/overloaded.hpp"

namespace standin {
namespace {

bool present(const Leftovers::Item& item) {
    return std::visit(
        Overloaded{[](host::Object object) { return Model::get().find(object).has_value(); },
                   [](host::Workplane workplane) { return Model::get().find(as_object(workplane)).has_value(); },
                   [](host::CoordSys coord_sys) {
                       try {
                           Elements::get().at(coord_sys);
                           return true;
                       } catch (const host::Error&) {
                           return false;
                       }
                   }},
        item);
}

/// Deletes it unless it is gone already, which passes without a word. Answers false, having shown the host's error,
/// when the deletion failed.
bool delete_unless_gone(const Leftovers::Item& item) {
    return !present(item) ||
           std::visit([](auto handle) { return host::guarded([&] { elan::delete_3d(handle); }); }, item);
}

}  // namespace

void Leftovers::add(Item item) {
    if (std::ranges::find(items_, item) == items_.end()) items_.push_back(item);
}

void Leftovers::retry() {
    for (const Item& item : std::exchange(items_, {})) delete_unless_gone(item);
}

}  // namespace standin

bool frame2::delete_unless_gone(host::Object object) {
    return standin::delete_unless_gone(object);
}

bool frame2::delete_unless_gone(host::Workplane workplane) {
    return standin::delete_unless_gone(workplane);
}

bool frame2::delete_unless_gone(host::CoordSys coord_sys) {
    return standin::delete_unless_gone(coord_sys);
}

void frame2::delete_at_dialog_end(host::Object object) {
    standin::Dialogs::get().leftovers.add(object);
}

void frame2::delete_at_dialog_end(host::Workplane workplane) {
    standin::Dialogs::get().leftovers.add(workplane);
}

void frame2::delete_at_dialog_end(host::CoordSys coord_sys) {
    standin::Dialogs::get().leftovers.add(coord_sys);
}
