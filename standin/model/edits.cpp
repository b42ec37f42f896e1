/*
 * Changes the tree of objects and the contents they hold, as steps on the draft of the model.
 * Adding puts contents into the document, files a member in the owner and counts the use; removing
 * goes the other way; a change of owner takes out and inserts but leaves the use count alone. When
 * new contents change their box, the assemblies that hold them are filed again, upwards until a
 * box stays the same. An error can come midway, so these steps belong inside a model command,
 * whose failure takes the model back.
 */
#include "standin/model/edits.hpp"

#include <utility>
#include <vector>

namespace standin {
namespace {

// Contents are compared, not handles, so an assembly is refused in any instance of itself or of
// what lies in it: a1 cannot go into a2 while a2 lies in a1.
void refuse_cycle(Model& model, Id contents, host::Object owner) {
    const Occurrence assembly = model.at(owner);
    if (assembly.body_if<AssemblyBody>() && model.document().encloses(contents, assembly.member->contents)) {
        throw host::Error{"An assembly cannot lie inside itself."};
    }
}

/// Puts a member, whose placement is given as a global one, into an assembly.
Place insert(Model& model, host::Object owner, Id id, Member member) {
    member.placement = model.at(owner).placement.inverse() * member.placement;
    // One new id serves as arrival and as tree revision; as ids rise, the keys of `arrivals` are
    // in order of time.
    member.arrival = model.draft().tree_revision = model.new_id();
    const Place place{owner, id, member.arrival};
    edit_body<AssemblyBody>(model, owner,
                            [&](AssemblyBody& body) { body.add(id, std::move(member), model.document()); });
    model.draft().arrivals.set(place.arrival, place);
    return place;
}

void take_out(Model& model, const Occurrence& object) {
    require_modifiable_instance(object.handle);
    edit_body<AssemblyBody>(model, *object.owner,
                            [&](AssemblyBody& body) { body.remove(object.id, model.document()); });
    model.draft().arrivals.erase(object.member->arrival);
    model.draft().tree_revision = model.new_id();
}

bool same(const std::optional<host::Box>& a, const std::optional<host::Box>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->min == b->min && a->max == b->max;
}

void replace_contents(Model& model, Id id, Contents contents, const Occurrence* object);

/// Files again the members that hold those contents, wherever they are. Only contents that are shared need this search.
void refile_everywhere(Model& model, Id id, const std::optional<host::Box>& before) {
    // Gathered first, because replacing an owner writes to the map that is being walked here.
    std::vector<std::pair<Id, std::vector<Id>>> holders;
    model.document().contents.for_each([&](Id owner, const Contents& contents) {
        const auto* assembly = std::get_if<AssemblyBody>(&contents.body);
        if (!assembly) return;
        std::vector<Id> members;
        assembly->members.for_each([&](Id member, const Member& held) {
            if (held.contents == id) members.push_back(member);
        });
        if (!members.empty()) holders.emplace_back(owner, std::move(members));
    });
    // Filing one owner again can reach another through the owners above it, so each is taken as it is by then.
    for (const auto& [owner, members] : holders) {
        Contents changed = *model.document().contents.find(owner);
        for (const Id member : members) std::get<AssemblyBody>(changed.body).refile(member, before, model.document());
        replace_contents(model, owner, std::move(changed), nullptr);
    }
}

/// `object` is an instance of the contents, when that is known.
void replace_contents(Model& model, Id id, Contents contents, const Occurrence* object) {
    Document& document = model.draft();
    const std::optional<host::Box> before = document.extent(id);
    document.contents.set(id, std::move(contents));
    const std::optional<host::Box> after = document.extent(id);
    const auto users = document.users.find(id);
    // A recoloured part ends here, since its box is unchanged, as do contents that no member uses.
    if (same(before, after) || !users) return;
    // With one user and a known instance, the owner is known too and the climb goes straight up;
    // otherwise the assemblies have to be searched for holders.
    if (*users > 1 || !object || !object->owner) return refile_everywhere(model, id, before);
    const Occurrence owner = model.at(*object->owner);
    Contents changed = *owner.contents;
    // A part that grows in a1 is filed again there; if the bounds of a1 grow with it, a1 is filed
    // again in its own owner, and so on.
    std::get<AssemblyBody>(changed.body).refile(object->id, before, document);
    replace_contents(model, owner.member->contents, std::move(changed), &owner);
}

std::string_view name_prefix(const Contents& contents) {
    if (std::holds_alternative<PartBody>(contents.body)) return "p";
    return std::holds_alternative<AssemblyBody>(contents.body) ? "a" : "w";
}

}  // namespace

void require_modifiable_contents(host::Object object) {
    if (const auto reason = pers::check_contents_modifiable(object)) throw host::Error{*reason};
}

void require_modifiable_instance(host::Object object) {
    if (const auto reason = pers::check_instance_modifiable(object)) throw host::Error{*reason};
}

void replace_contents(Model& model, const Occurrence& object, Contents contents) {
    replace_contents(model, object.member->contents, std::move(contents), &object);
}

// New contents have no use count until `add_instance` retains them.
Id add_contents(Model& model, Contents contents) {
    const Id id = model.new_id();
    model.draft().contents.set(id, std::move(contents));
    return id;
}

host::Object add_instance(Model& model, const elan_ui::NewObject& where, Id contents, const Transform& placement,
                          Attributes attributes) {
    const host::Object owner = where.owner.value_or(Model::root);
    const std::string_view prefix = name_prefix(*model.document().contents.find(contents));
    std::string name = where.name ? *where.name : model.at(owner).body<AssemblyBody>().free_name(prefix);
    const Id id = model.new_id();
    refuse_cycle(model, contents, owner);
    insert(model, owner, id, {std::move(name), contents, placement, std::move(attributes)});
    model.draft().retain(contents);

    const Occurrence added = model.member(model.at(owner), id);
    if (added.body_if<PartBody>()) model.draft().current_part = added.handle;
    if (added.body_if<WorkplaneBody>()) model.draft().current_workplane = {added.handle.id};
    return added.handle;
}

host::Object add_object(Model& model, const elan_ui::NewObject& where, Contents contents, const Transform& placement) {
    return add_instance(model, where, add_contents(model, std::move(contents)), placement);
}

void remove_object(Model& model, host::Object object) {
    const Occurrence found = model.at(object);
    take_out(model, found);
    // Released only now, since taking the member out still measures its contents to find its box.
    model.draft().release(found.member->contents);
}

void change_owner(Model& model, host::Object object, host::Object new_owner) {
    const Occurrence found = model.at(object);
    if (found.owner == new_owner) return;
    Member member = *found.member;
    // `insert` expects a global placement and turns it into the new owner's space, so the object
    // stays where it is: at x = 7 globally, it is stored at x = 2 in an owner at x = 5.
    member.placement = found.placement;
    refuse_cycle(model, member.contents, new_owner);
    take_out(model, found);
    const Place place = insert(model, new_owner, found.id, std::move(member));
    // The object keeps its id but its place is new; this pair of entries leads from the old handle
    // to the place and back.
    model.draft().moved_to.set(object, place);
    model.draft().moved_here.set(place, object);
}

void set_shape(Model& model, host::Object part, geometry::Shape shape) {
    edit_body<PartBody>(model, part, [&](PartBody& body) {
        body.shape = std::move(shape);
        body.shape_id = model.new_id();
        // Face attributes are kept by face index, and the same index in the new shape can be
        // another face. The colour and the coordinate systems stay.
        body.face_attributes = {};
    });
}

void add_curve(Model& model, host::Workplane workplane, const geometry::Curve2d& curve) {
    edit_body<WorkplaneBody>(model, as_object(workplane),
                             [&](WorkplaneBody& body) { body.curves.set(model.new_id(), curve); });
}

}  // namespace standin
