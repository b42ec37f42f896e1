#include "standin/dialogs/leftovers.hpp"

#include <algorithm>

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

}  // namespace

void Leftovers::add(Item item) {
    if (std::ranges::find(items_, item) == items_.end()) items_.push_back(item);
}

void Leftovers::delete_present() {
    for (const Item& item : items_) {
        if (present(item)) std::visit([](auto handle) { host::guarded([&] { elan::delete_3d(handle); }); }, item);
    }
}

}  // namespace standin

namespace {

template <class Item>
void add_leftover(Item item) {
    standin::Dialogs::get().leftovers.add(item);
}

}  // namespace

void frame2::delete_at_dialog_end(host::Object object) {
    add_leftover(object);
}

void frame2::delete_at_dialog_end(host::Workplane workplane) {
    add_leftover(workplane);
}

void frame2::delete_at_dialog_end(host::CoordSys coord_sys) {
    add_leftover(coord_sys);
}
