/*
 * Reads and sets the flags of an object's contents, and says whether the contents or the instance
 * may be changed. A check answers with the reason against a change, or with nothing when there is
 * none.
 */
#include "host/modification.hpp"

#include "standin/model/model.hpp"

using namespace standin;

namespace oli {

ObjectFlags sd_inq_obj_flags(host::Object object) {
    return Model::get().at(object).contents->flags;
}

bool sd_inq_obj_contents_read_only_p(host::Object object) {
    return Model::get().at(object).contents->read_only();
}

void objflags(host::Object object, const ObjectFlags& flags) {
    Model::command("objflags", [&](Model& model) {
        const Occurrence found = model.at(object);
        Contents contents = *found.contents;
        contents.flags = flags;
        // Stored under the same id, so the flags change for all instances. `edit_contents` is not
        // used, so read-only contents take new flags too.
        model.draft().contents.set(found.member->contents, std::move(contents));
    });
}

}  // namespace oli

namespace pers {

std::optional<std::string> check_contents_modifiable(host::Object object) {
    const Occurrence found = Model::get().at(object);
    if (found.contents->read_only()) return found.quoted_path() + " is read-only.";
    return std::nullopt;
}

std::optional<std::string> check_instance_modifiable(host::Object object) {
    const std::optional<host::Object> owner = Model::get().at(object).owner;
    // Name and placement are kept in the owner's contents, so the owner decides, not the object.
    return owner ? check_contents_modifiable(*owner) : "The root assembly cannot be moved, renamed or deleted.";
}

void set_path_modified(Aspect aspect, host::Object object) {
    Model& model = Model::get();
    model.draft().marks.set({model.at(object).handle, aspect}, {});
}

}  // namespace pers
