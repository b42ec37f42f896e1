#pragma once

#include <optional>
#include <string>
#include <utility>

#include "host/modelling.hpp"
#include "standin/model/model.hpp"

// The steps from which commands are made. They run inside `Model::command`, and refuse what is read-only.
namespace standin {

void require_modifiable_contents(host::Object object);
void require_modifiable_instance(host::Object object);

/// Puts changed contents in the place of the object's. Where that changes their box, the owners of all their instances
/// file those again, and so on upwards: read-only ones too, since that is no change of theirs.
void replace_contents(Model& model, const Occurrence& object, Contents contents);

/// Changes the contents, for every instance of them.
template <class Edit>
void edit_contents(Model& model, host::Object object, Edit edit) {
    require_modifiable_contents(object);
    const Occurrence found = model.at(object);
    Contents contents = *found.contents;
    edit(contents);
    replace_contents(model, found, std::move(contents));
}

/// The same for a `PartBody`, `AssemblyBody` or `WorkplaneBody`; throws when the object is of another kind.
template <class Body, class Edit>
void edit_body(Model& model, host::Object object, Edit edit) {
    model.at(object).body<Body>();
    edit_contents(model, object, [&](Contents& contents) { edit(std::get<Body>(contents.body)); });
}

/// Changes what an instance has for itself.
template <class Edit>
void edit_member(Model& model, host::Object object, Edit edit) {
    require_modifiable_instance(object);
    const Occurrence found = model.at(object);
    Member member = *found.member;
    edit(member);
    edit_body<AssemblyBody>(model, *found.owner, [&](AssemblyBody& owner) {
        owner.remove(found.id, model.document());
        owner.add(found.id, std::move(member), model.document());
    });
}

/// Puts contents into the document. Some member must come to use them.
Id add_contents(Model& model, Contents contents);

/// A new instance of contents that are in the document, at a global placement. A part or a workplane becomes current.
host::Object add_instance(Model& model, const elan_ui::NewObject& where, Id contents, const Transform& placement,
                          Attributes attributes = {});

/// The same with contents of its own.
host::Object add_object(Model& model, const elan_ui::NewObject& where, Contents contents,
                        const Transform& placement = {});

void remove_object(Model& model, host::Object object);
void change_owner(Model& model, host::Object object, host::Object new_owner);

/// The shape is in the part's own space. The old faces and edges go, with their handles and attributes.
void set_shape(Model& model, host::Object part, geometry::Shape shape);

void add_curve(Model& model, host::Workplane workplane, const geometry::Curve2d& curve);

}  // namespace standin
