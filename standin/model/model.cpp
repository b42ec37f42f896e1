/*
 * Finds objects by handle, path or place, and keeps the document's checkpoints and transactions. A
 * handle stands for a place: the owner's handle, the member's id and its arrival. Looking one up
 * therefore climbs to the root and multiplies the placements on the way back down. A moved object
 * keeps its handle through two maps in the document, `moved_to` from handle to new place and
 * `moved_here` the other way, which have to agree.
 */
#include "standin/model/model.hpp"

#include <algorithm>

#include "standin/system/events.hpp"
#include "standin/system/text.hpp"

namespace standin {

std::string Occurrence::path() const {
    if (!owner) return "/";
    // The root counts as nothing here, so its member `a` gets "/a" and not "//a", and a member `b`
    // of that gets "/a/b".
    return (*owner == Model::root ? "" : Model::get().at(*owner).path()) + '/' + member->name;
}

// `last_id_` is declared before `root_member_` and so is already 0 when `new_id` runs here, which
// gives the root's contents the id 1.
Model::Model() : root_member_{std::make_shared<const Member>(Member{.name = "/", .contents = new_id()})} {
    document_.contents.set(root_member_->contents, {AssemblyBody{}});
    // This has to be the first key numbered, since `Model::root` is the handle 1.
    first_places_.number({});  // The root's.
}

std::optional<Occurrence> Model::find(host::Object object) {
    if (object == root) {
        return Occurrence{root, std::nullopt, 0, root_member_, document_.contents.find(root_member_->contents)};
    }
    const auto moved = document_.moved_to.find(object);
    // A move recorded in the document goes before the place for which the handle was first given
    // out.
    const Place* place = moved ? moved.get() : first_places_.key(object.id);
    const auto owner = place ? find(place->owner) : std::nullopt;
    if (!owner) return std::nullopt;
    auto held = owner->body<AssemblyBody>().members.find(place->member);
    // The id alone is not enough: a member with the same id but another arrival is not the one
    // that this handle names.
    if (!held || held->arrival != place->arrival) return std::nullopt;
    return Occurrence{object,
                      owner->handle,
                      place->member,
                      held,
                      document_.contents.find(held->contents),
                      owner->placement * held->placement};
}

std::optional<Occurrence> Model::find(std::string_view path) {
    if (!path.starts_with('/')) return std::nullopt;
    Occurrence reached = at(root);
    while (!path.empty()) {
        const std::string_view name = path.substr(0, path.find('/'));
        // The last name has no "/" after it, hence the minimum: for "b", 1 is removed and not 2.
        path.remove_prefix(std::min(path.size(), name.size() + 1));
        // Empty names are passed over, so "/" reaches the root, and "/a//b/" the same object as
        // "/a/b".
        if (name.empty()) continue;
        const auto* assembly = reached.body_if<AssemblyBody>();
        const auto id = assembly ? assembly->names.find(name) : nullptr;
        if (!id) return std::nullopt;
        reached = member(reached, *id);
    }
    return reached;
}

Occurrence Model::at(host::Object object) {
    if (auto found = find(object)) return *std::move(found);
    throw host::Error{"The object no longer exists."};
}

Occurrence Model::at(std::string_view path) {
    if (auto found = find(path)) return *std::move(found);
    throw host::Error{"There is no object " + in_quotes(path) + "."};
}

// The id must be that of a present member, as `held` is used without a check.
Occurrence Model::member(const Occurrence& assembly, Id id) {
    const auto held = assembly.body<AssemblyBody>().members.find(id);
    return {.handle = handle_of({assembly.handle, id, held->arrival}),
            .owner = assembly.handle,
            .id = id,
            .member = held,
            .contents = document_.contents.find(held->contents),
            .placement = assembly.placement * held->placement};
}

std::optional<Occurrence> Model::find(const Place& place) {
    const std::optional<Occurrence> owner = find(place.owner);
    // An owner that is no assembly gives nothing here, where the look-up by handle would throw.
    const auto* assembly = owner ? owner->body_if<AssemblyBody>() : nullptr;
    const auto held = assembly ? assembly->members.find(place.member) : nullptr;
    if (!held || held->arrival != place.arrival) return std::nullopt;
    return member(*owner, place.member);
}

std::vector<Occurrence> Model::members(const Occurrence& owner) {
    std::vector<Occurrence> found;
    if (const auto* assembly = owner.body_if<AssemblyBody>()) {
        assembly->members.for_each([&](Id id, const Member&) { found.push_back(member(owner, id)); });
    }
    return found;
}

std::vector<host::Object> Model::children(const Occurrence& owner) {
    std::vector<host::Object> found;
    if (const auto* assembly = owner.body_if<AssemblyBody>()) {
        std::uint64_t expected = 0;  // Members walked before in this order have handles in a row.
        assembly->members.for_each([&](Id id, const Member& held) {
            if (assembly->workplanes.find(id)) return;
            found.push_back(handle_of({owner.handle, id, held.arrival}, expected));
            // Where the guess is wrong, after a moved member for instance, `Numbering` falls back
            // on its map, so this affects only the speed.
            expected = found.back().id + 1;
        });
    }
    return found;
}

host::Object Model::handle_of(const Place& place, std::uint64_t expected) {
    // A place reached by a move answers with the handle that the object already had; numbering it
    // afresh would give one object two handles.
    const auto moved = document_.moved_here.find(place);
    return moved ? *moved : host::Object{first_places_.number(place, expected)};
}

// Goes down depth first, in creation order. An assembly without members gives nothing, not itself.
std::vector<Occurrence> Model::leaves(const Occurrence& top) {
    if (!top.body_if<AssemblyBody>()) return {top};
    std::vector<Occurrence> found;
    for (const Occurrence& below : members(top)) std::ranges::move(leaves(below), std::back_inserter(found));
    return found;
}

Id Model::birth(host::Object object) const {
    if (object == root) return 0;
    const Place& place = *first_places_.key(object.id);
    // A path exists only since the latest arrival along it: a member that arrived at 5, in an
    // assembly that arrived at 9, was born at 9. The first place is used, so a later move changes
    // nothing. The handle must have been given out.
    return std::max(place.arrival, birth(place.owner));
}

host::Checkpoint Model::set_checkpoint() {
    checkpoints_.push_back(document_);
    return {checkpoints_.size()};
}

void Model::return_to(host::Checkpoint checkpoint) {
    if (checkpoint.id < 1 || checkpoint.id > checkpoints_.size()) throw host::Error{"There is no such checkpoint."};
    // Later checkpoints stay, so it is possible to go forward again. `last_id_` is not set back,
    // so no id is given out twice.
    document_ = checkpoints_[checkpoint.id - 1];
}

Model::Transaction::~Transaction() {
    if (!committed_) model_.document_ = std::move(before_);
}

void Model::Transaction::commit() {
    // Set before the event is raised, so that an error from there does not undo the change.
    committed_ = true;
    if (model_.document_.tree_revision != before_.tree_revision) Events::get().raise(oli::Event::change_object_tree);
}

}  // namespace standin
