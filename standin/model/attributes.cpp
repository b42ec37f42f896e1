/*
 * Attaches and reads named sets of key and value pairs on objects and on single faces. Reads take
 * the model as it stands and answer nullopt when the name or the key is missing. Writes run inside
 * a model command and go to one of three places: the member, for one instance; the contents, which
 * all instances share; or the part's body, which keeps a face's attributes under the index of the
 * face.
 */
#include "host/attributes.hpp"

#include "standin/model/edits.hpp"
#include "standin/model/elements.hpp"

using namespace standin;

namespace {

std::optional<host::AttributeValue> value_of(const Attributes& attributes, std::string_view name,
                                             std::string_view key) {
    const auto attribute = attributes.find(name);
    if (attribute == attributes.end()) return std::nullopt;
    const auto value = attribute->second.find(key);
    if (value == attribute->second.end()) return std::nullopt;
    return value->second;
}

Attributes attributes_of(const ShapeElement& face) {
    const auto attributes = face.part.body<PartBody>().face_attributes.find(face.index);
    return attributes ? *attributes : Attributes{};
}

}  // namespace

namespace oli {

std::optional<host::AttributeValue> sd_inq_item_attribute(host::Object object, std::string_view name,
                                                          std::string_view key, host::Attachment attachment) {
    const Occurrence found = Model::get().at(object);
    const bool on_instance = attachment == host::Attachment::instance;
    return value_of(on_instance ? found.member->attributes : found.contents->attributes, name, key);
}

std::optional<host::AttributeValue> sd_inq_item_attribute(host::Face face, std::string_view name,
                                                          std::string_view key) {
    return value_of(attributes_of(Elements::get().at(face)), name, key);
}

void sd_attach_item_attribute(host::Object object, std::string_view name, const host::AttributeValues& values,
                              host::Attachment attachment) {
    Model::command("sd_attach_item_attribute", [&](Model& model) {
        // The whole set under the name is replaced, not merged: attaching {a: 1} and then {b: 2}
        // under one name leaves only b.
        const auto attach = [&](auto& holder) { holder.attributes[std::string{name}] = values; };
        if (attachment == host::Attachment::instance) {
            edit_member(model, object, attach);
        } else {
            edit_contents(model, object, attach);
        }
    });
}

void sd_attach_item_attribute(host::Face face, std::string_view name, const host::AttributeValues& values) {
    Model::command("sd_attach_item_attribute", [&](Model& model) {
        const ShapeElement found = Elements::get().at(face);
        // Setting an index replaces everything kept for that face, so the attributes under its
        // other names are copied along first.
        Attributes attributes = attributes_of(found);
        attributes[std::string{name}] = values;
        edit_body<PartBody>(model, found.part.handle,
                            [&](PartBody& part) { part.face_attributes.set(found.index, std::move(attributes)); });
    });
}

}  // namespace oli
