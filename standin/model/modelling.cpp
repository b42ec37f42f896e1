/*
 * Moves, renames, copies, creates and deletes objects, each as one `Model::command`, so that a
 * failure halfway leaves the model as it was. A motion of any kind becomes a global transform
 * through `transform_of`, and `placement_after` applies it to the object's global placement. The
 * steps in `edits.hpp` then store the result.
 */
#include "host/modelling.hpp"

#include "standin/model/edits.hpp"
#include "standin/model/elements.hpp"

using namespace standin;

namespace {

Transform transform_of(const host::MatchThreePoints& match) {
    // The inverse takes the source's frame to the origin, and the other factor takes it on to the
    // target. With equal axes, a source at (1, 0, 0) and a target at (5, 0, 0), the point (1, 0,
    // 0) goes to (0, 0, 0) and then to (5, 0, 0).
    return Transform::through(match.target) * Transform::through(match.source).inverse();
}

Transform transform_of(const host::ByRefCoordSys& match) {
    return Elements::get().at(match.target).global() * Elements::get().at(match.source).global().inverse();
}

Transform transform_of(const host::Translation& translation) {
    return {translation.by};
}

Transform transform_of(const host::Rotation& rotation) {
    return Transform::rotation(rotation.point, rotation.axis, rotation.angle);
}

/// The object's global placement after the motion. The axes are squared up, so that rounding errors cannot grow from
/// one motion to the next.
Transform placement_after(const Occurrence& object, const host::Motion& motion) {
    // The motion stands on the left, so it acts in global space, after the object's own placement.
    const Transform moved = std::visit([](const auto& kind) { return transform_of(kind); }, motion) * object.placement;
    return Transform::onto(moved.origin, moved.z, moved.x);
}

}  // namespace

namespace oli {

host::Frame sd_inq_obj_frame(host::Object object) {
    return Model::get().at(object).placement.frame();
}

}  // namespace oli

namespace elan {

void position_pa(host::Object object, const host::Motion& motion) {
    Model::command("position_pa", [&](Model& model) {
        const Occurrence found = model.at(object);
        edit_member(model, object, [&](Member& member) {
            // A member's placement is relative to its owner: for an owner at x = 10 and a global
            // goal of x = 15, 5 is stored. As the owner's contents hold it, the object moves in
            // every instance of that owner.
            member.placement = model.at(*found.owner).placement.inverse() * placement_after(found, motion);
        });
    });
}

void change_pa_owner(host::Object object, host::Object new_owner) {
    Model::command("change_pa_owner", [&](Model& model) { change_owner(model, object, new_owner); });
}

void change_name_pa(host::Object object, std::string_view name) {
    Model::command("change_name_pa", [&](Model& model) {
        edit_member(model, object, [&](Member& member) { member.name = name; });
        // A new revision is what makes `Transaction::commit` raise the event for a changed tree.
        model.draft().tree_revision = model.new_id();
    });
}

void delete_3d(host::Object object) {
    Model::command("delete_3d", [&](Model& model) { remove_object(model, object); });
}

void delete_3d(host::Workplane workplane) {
    delete_3d(as_object(workplane));
}

void delete_3d(host::CoordSys coord_sys) {
    Model::command("delete_3d", [&](Model& model) {
        const CoordSysElement found = Elements::get().at(coord_sys);
        // The coordinate system belongs to the part's contents, so it goes from every instance of
        // the part.
        edit_body<PartBody>(model, found.part.handle, [&](PartBody& part) { part.coordinate_systems.erase(found.id); });
    });
}

}  // namespace elan

namespace elan_ui {

host::Object create_part(const NewObject& part) {
    return Model::command("create_part", [&](Model& model) { return add_object(model, part, {PartBody{}}); });
}

host::Object create_assembly(const NewObject& assembly) {
    return Model::command("create_assembly",
                          [&](Model& model) { return add_object(model, assembly, {AssemblyBody{}}); });
}

host::Object create_multiple_pa(host::Object source, const NewObject& copy, const host::Motion& motion) {
    return Model::command("create_multiple_pa", [&](Model& model) {
        const Occurrence found = model.at(source);
        // The copy uses the same contents id, so a later change of the contents shows in both.
        // Only name, placement and attributes are its own.
        return add_instance(model, copy, found.member->contents, placement_after(found, motion),
                            found.member->attributes);
    });
}

}  // namespace elan_ui
