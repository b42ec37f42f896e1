#include "library/placement/owner.hpp"

#include "host/guarded_call.hpp"
#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "host/workplanes.hpp"
#include "library/common/messages.hpp"
#include "library/common/object_tree.hpp"

namespace orv_cv {
namespace {

bool has_member(host::Object assembly, const std::string& name) {
    const std::string path = (assembly == root_object() ? "" : oli::sd_inq_obj_pathname(assembly)) + "/" + name;
    return oli::sd_pathname_to_obj(path) || oli::sd_pathname_to_wp(path);
}

}  // namespace

OwnerInput::OwnerInput(host::Dialog& dialog, PlacedObject placed, Need need)
    : Variable{dialog,
               {.name = "owner",
                .title = text(Message::owner),
                .prompt = text(Message::ask_owner),
                .required = need == Need::required,
                .check = pers::check_contents_modifiable,
                .after_input = [this] { refuse_own_inside(); }}},
      placed_{std::move(placed)} {}

void OwnerInput::start() {
    if (!pers::check_contents_modifiable(root_object())) store(root_object());
}

void OwnerInput::mark_modified() const {
    if (*this) host::silently([this] { pers::set_path_modified(pers::Aspect::contents, **this); });
}

host::Object OwnerInput::or_root() const {
    return get().value_or(root_object());
}

void OwnerInput::refuse_own_inside() {
    if (!placed_.holds(**this)) return;
    oli::sd_display_message(text(Message::owner_inside_part));
    store(root_object());
}

std::string numbered(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    for (int number = 1;; ++number) {
        std::string candidate = name + "." + std::to_string(number);
        if (!taken(candidate)) return candidate;
    }
}

void move_into(host::Object object, host::Object owner) {
    const host::Object home = oli::sd_inq_parent_obj(object).value_or(root_object());
    if (home == owner) return;
    const std::string name = oli::sd_inq_obj_basename(object);
    if (has_member(owner, name)) {
        const auto taken = [&](const std::string& other) {
            return has_member(owner, other) || has_member(home, other);
        };
        elan::change_name_pa(object, numbered(name, taken));
    }
    elan::change_pa_owner(object, owner);
}

}  // namespace orv_cv
