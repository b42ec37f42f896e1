/*
 * Answers questions about single objects from the model as it is now, without changing it. Apart
 * from the look-up by path and the test for existence, a query about a given handle goes through
 * `Model::at` and throws when the object is gone.
 */
#include "host/objects.hpp"

#include "standin/model/model.hpp"

using namespace standin;

namespace oli {

std::optional<host::Object> sd_pathname_to_obj(std::string_view path) {
    const auto found = Model::get().find(path);
    // A workplane has a path in the model, but here it counts as not found.
    if (!found || found->body_if<WorkplaneBody>()) return std::nullopt;
    return found->handle;
}

bool sd_inq_obj_exists_p(host::Object object) {
    return Model::get().find(object).has_value();
}

std::string sd_inq_obj_pathname(host::Object object) {
    return Model::get().at(object).path();
}

std::string sd_inq_obj_basename(host::Object object) {
    return Model::get().at(object).member->name;
}

std::optional<host::Object> sd_inq_parent_obj(host::Object object) {
    // Nothing for the root, which has no owner.
    return Model::get().at(object).owner;
}

std::vector<host::Object> sd_inq_obj_children(host::Object object) {
    Model& model = Model::get();
    return model.children(model.at(object));
}

bool sd_inq_part_p(host::Object object) {
    return Model::get().at(object).body_if<PartBody>() != nullptr;
}

bool sd_inq_assembly_p(host::Object object) {
    return Model::get().at(object).body_if<AssemblyBody>() != nullptr;
}

bool sd_inq_empty_part_p(host::Object object) {
    const Occurrence found = Model::get().at(object);
    const auto* part = found.body_if<PartBody>();
    // An assembly or a workplane gives false here and does not throw.
    return part && part->shape.empty();
}

std::optional<host::Object> sd_inq_curr_part() {
    const std::optional<host::Object> part = Model::get().document().current_part;
    // The document may still name a part that no longer exists, so the handle is looked up before
    // it is given out.
    return part && sd_inq_obj_exists_p(*part) ? part : std::nullopt;
}

std::optional<host::Box> sd_inq_exact_box(host::Object part) {
    const Occurrence found = Model::get().at(part);
    return geometry::exact_box(found.body<PartBody>().shape, found.placement);
}

std::string sd_gen_obj_basename(host::Object parent, std::string_view prefix) {
    // Throws when the parent is not an assembly, as only an assembly has names to keep apart.
    return Model::get().at(parent).body<AssemblyBody>().free_name(prefix);
}

}  // namespace oli
