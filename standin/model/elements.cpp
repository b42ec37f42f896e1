/*
 * Numbers what lies inside a part and finds it again from its handle. A number is kept for good,
 * so whether it is still alive is judged at each look-up, against the part as the model has it
 * now.
 */
#include "standin/model/elements.hpp"

namespace standin {

std::uint64_t Elements::number(const Occurrence& part, int index) {
    return keys_.number({part.handle, part.body<PartBody>().shape_id, index});
}

std::optional<Occurrence> Elements::part_of(const Key* key) const {
    return key ? Model::get().find(key->part) : std::nullopt;
}

ShapeElement Elements::shape_element(std::uint64_t handle, const char* gone) const {
    const Key* key = keys_.key(handle);
    const auto part = part_of(key);
    // An index means something only in the shape it was taken from, so another `shape_id` makes
    // the handle dead.
    if (!part || part->body<PartBody>().shape_id != key->id) throw host::Error{gone};
    return {*part, part->body<PartBody>().shape, key->index};
}

CoordSysElement Elements::at(host::CoordSys coord_sys) const {
    const Key* key = keys_.key(coord_sys.id);
    const auto part = part_of(key);
    const auto value = part ? part->body<PartBody>().coordinate_systems.find(key->id) : nullptr;
    if (!value) throw host::Error{"The coordinate system no longer exists."};
    return {*part, key->id, *value};
}

}  // namespace standin
