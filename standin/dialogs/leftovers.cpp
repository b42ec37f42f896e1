#include "standin/dialogs/leftovers.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "host/messages.hpp"
#include "host/temporary.hpp"
#include "host/workplanes.hpp"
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

host::Object object_of(const Leftovers::Item& item) {
    return std::visit(Overloaded{[](host::Object object) { return object; },
                                 [](host::Workplane workplane) { return as_object(workplane); },
                                 [](host::CoordSys coord_sys) { return Elements::get().at(coord_sys).part.handle; }},
                      item);
}

/// The contents and those of every member below them, in the order of a walk.
void gather(const Document& document, Id id, std::vector<std::shared_ptr<const Contents>>& held) {
    const std::shared_ptr<const Contents> contents = document.contents.find(id);
    held.push_back(contents);
    if (const auto* assembly = std::get_if<AssemblyBody>(&contents->body)) {
        assembly->members.for_each(
            [&](Id /*member*/, const Member& member) { gather(document, member.contents, held); });
    }
}

bool is_current(const Leftovers::Item& item) {
    const auto* workplane = std::get_if<host::Workplane>(&item);
    return workplane && oli::sd_inq_curr_wp() == *workplane;
}

std::string what(const Leftovers::Item& item) {
    const std::string path = Model::get().at(object_of(item)).quoted_path();
    return std::holds_alternative<host::CoordSys>(item) ? "The coordinate system in " + path : path;
}

}  // namespace

Leftovers::Left Leftovers::as_it_is(const Item& item) {
    Left left{.item = item, .current = is_current(item)};
    if (const auto* coord_sys = std::get_if<host::CoordSys>(&item)) {
        const CoordSysElement found = Elements::get().at(*coord_sys);
        left.owner = found.part.handle;
        left.coord_sys = found.part.body<PartBody>().coordinate_systems.find(found.id);
    } else {
        const Occurrence found = Model::get().at(object_of(item));
        left.owner = found.owner;
        left.member = found.member;
        gather(Model::get().document(), found.member->contents, left.held);
    }
    return left;
}

bool Leftovers::Left::as_left(const Left& now) const {
    // Made the current workplane since, it is where the user works.
    return now.owner == owner && now.member == member && now.held == held && now.coord_sys == coord_sys &&
           (!now.current || current);
}

void Leftovers::add(Item item) {
    if (std::ranges::find(items_, item, &Left::item) == items_.end() && present(item)) items_.push_back(as_it_is(item));
}

void Leftovers::retry() {
    for (const Left& left : std::exchange(items_, {})) {
        if (!present(left.item)) continue;
        if (left.as_left(as_it_is(left.item))) {
            delete_unless_gone(left.item);
        } else {
            oli::sd_display_error(what(left.item) +
                                  " is not deleted: it has changed since a step left it, so it is taken for yours.");
        }
    }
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
