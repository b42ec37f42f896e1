/*
 * Checks the tree of assemblies and parts: motions, changes of owner, shared contents, refusals,
 * checkpoints, selections and events. The tests start from the fixture's "/skid", "/skid/block"
 * and "/plant", change the tree through the modelling calls, and look at it again by path and by
 * handle. The two are kept apart on purpose of the checks: a path names whatever stands there now,
 * while a handle must stay with its object through moves and returns.
 */
#include <algorithm>
#include <numbers>
#include <random>

#include "host/checkpoints.hpp"
#include "host/coordinate_systems.hpp"
#include "host/functions.hpp"
#include "host/modelling.hpp"
#include "host/objects.hpp"
#include "host/selection.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

class Tree : public Story {
protected:
    // Both assemblies have turned frames, yet the block's corners are global, so a mix-up of local
    // and global coordinates shows in its box. The block is made last of the parts, which makes it
    // the current part.
    Tree() {
        type(R"((make-assembly "/skid" :origin 7,8,9 :normal 1,2,3 :u-dir 0,1,0)
                (make-box "/skid/block" 0,0,0 10,20,40)
                (make-assembly "/plant" :origin 500,0,0 :normal 0,1,0))");
    }

    // Makes one copy that shares the contents of the source. With no owner given it stands under
    // the root, as "/copy", and with no shift it lies on the source.
    host::Object share(std::string_view source, const std::string& name, host::gpnt3d by = {}) {
        return elan_ui::create_multiple_pa(object_at(source), {.name = name}, host::Translation{by});
    }
};

TEST_F(Tree, EveryMotionIsGlobalUnderATurnedOwner) {
    const host::Object block = object_at("/skid/block");
    const host::Object helper = elan_ui::create_part({.owner = object_at("/plant")});
    const auto source = elan_ui::pos_create_coordinate_system({block, {0, 0, 0}, {0, 0, 1}});
    // The u direction 1,1,0 is not square to the normal 2,0,0; only its part along y counts. The
    // block's z thus goes to x and its x to y, as in the match of points below.
    const auto target = elan_ui::pos_create_coordinate_system({helper, {100, 50, 0}, {2, 0, 0}, {{1, 1, 0}}});
    // The first points coincide, the second give a direction and the third a side; distances do
    // not count, so 1 against 9 does not scale. The sizes 10, 20, 40 come to lie along y, z, x,
    // which gives the box from 100,50,0 to 140,60,20.
    const host::MatchThreePoints match{{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}, {{{100, 50, 0}, {109, 50, 0}, {3, 53, 0}}}};
    const std::tuple<host::Motion, host::gpnt3d, host::gpnt3d> cases[] = {
        {match, {100, 50, 0}, {140, 60, 20}},
        {host::ByRefCoordSys{source, target}, {100, 50, 0}, {140, 60, 20}},
        {host::Translation{{1, 2, 3}}, {1, 2, 3}, {11, 22, 43}},
        {host::Rotation{{10, 0, 0}, {0, 0, 1}, std::numbers::pi / 2}, {-10, -10, 0}, {10, 0, 40}},
        {host::Rotation{{}, {0, 0, 1}, std::atan2(3, 4)}, {-12, 0, 0}, {8, 22, 40}},
    };
    const host::Checkpoint start = oli::sd_set_model_checkpoint();
    for (const auto& [motion, min, max] : cases) {
        elan::position_pa(block, motion);
        EXPECT_THAT(box_of("/skid/block"), IsBox(min, max));
        // The source system belongs to the block, at the origin of the block's frame, and must
        // move with it.
        EXPECT_THAT(oli::sd_inq_coord_sys_elem_value(source).origin, IsAt(oli::sd_inq_obj_frame(block).origin));
        // Each motion is to start from the same position, not from where the last one ended.
        oli::sd_return_to_model_checkpoint(start);
    }
}

TEST_F(Tree, AChangeOfOwnerKeepsPositionAndHandles) {
    const host::Object skid = object_at("/skid");
    const host::Object block = object_at("/skid/block");
    const host::Checkpoint before = oli::sd_set_model_checkpoint();

    elan::change_pa_owner(skid, object_at("/plant"));
    EXPECT_EQ(object_at("/plant/skid"), skid);
    EXPECT_EQ(object_at("/plant/skid/block"), block);
    EXPECT_THAT(box_of("/plant/skid/block"), IsBox({0, 0, 0}, {10, 20, 40}));

    oli::sd_return_to_model_checkpoint(before);
    EXPECT_EQ(oli::sd_inq_obj_pathname(block), "/skid/block");
}

TEST_F(Tree, SharersHaveTheSameMembersUnderHandlesOfTheirOwn) {
    const host::Object copy = share("/skid", "copy", {100, 0, 0});
    const host::Object original = object_at("/skid/block");
    const host::Object twin = object_at("/copy/block");
    EXPECT_NE(twin, original);

    // The move through one handle shows under both assemblies, since they share the member.
    elan::position_pa(twin, host::Translation{{0, 0, 5}});
    EXPECT_THAT(box_of("/skid"), IsBox({0, 0, 5}, {10, 20, 45}));
    EXPECT_THAT(box_of("/copy"), IsBox({100, 0, 5}, {110, 20, 45}));

    // The original takes the place of its twin under "/copy", so the twin's handle ends. "/skid"
    // still shares these contents and shows the block under another handle.
    elan::change_pa_owner(original, copy);
    EXPECT_EQ(object_at("/copy/block"), original);
    EXPECT_NE(object_at("/skid/block"), original);
    EXPECT_FALSE(oli::sd_inq_obj_exists_p(twin));

    type(R"((delete-object "/skid"))");
    EXPECT_NEAR(volume_of("/copy"), 8000, 1e-6);
}

TEST_F(Tree, ARefusedCommandChangesNothing) {
    type(R"((make-assembly "/skid/inner") (make-box "/plant/block" 0,0,0 1,1,1) (make-box "/loose" 0,0,0 1,1,1))");
    share("/skid", "copy");
    const host::Object locked = elan_ui::create_assembly({.name = "locked"});
    const host::Object inmate = elan_ui::create_part({.owner = locked});
    // The flag is set after the part is made inside, as a read-only assembly takes no new members.
    // That part is also the last one made, so it is the current part checked below.
    oli::objflags(locked, {.q_sdro = true});
    const auto move = [](auto object, auto owner) { elan::change_pa_owner(object_at(object), object_at(owner)); };
    const auto copy = [](auto object, auto owner) {
        elan_ui::create_multiple_pa(object_at(object), {object_at(owner)}, host::Translation{});
    };
    // "/copy" shares the contents of "/skid", so "/copy/inner" is "/skid/inner" too, and putting
    // "/skid" into either would place it inside itself.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { move("/skid", "/skid/inner"); }, "inside itself"},
        {[&] { move("/skid", "/copy/inner"); }, "inside itself"},
        {[&] { copy("/skid", "/copy"); }, "inside itself"},
        {[&] { move("/skid/block", "/plant"); }, "already in use"},
        {[&] { elan::change_name_pa(object_at("/loose"), "plant"); }, "already in use"},
        {[&] { move("/skid", "/loose"); }, "not an assembly"},
        {[&] { move("/loose", "/locked"); }, "read-only"},
        {[&] { copy("/loose", "/locked"); }, "read-only"},
        {[&] { elan::delete_3d(inmate); }, "read-only"},
        {[&] { elan::position_pa(inmate, host::Translation{}); }, "read-only"},
        {[&] { elan::delete_3d(object_at("/")); }, "root"},
        {[&] { elan::position_pa(locked, host::MatchThreePoints{}); }, "one line"},
    };
    type("(tree)");
    const Lines before = output();
    for (const auto& [command, reason] : cases) {
        EXPECT_THAT(command, ThrowsMessage<host::Error>(HasSubstr(reason)));
        type("(tree)");
        EXPECT_EQ(output(), before) << reason;
        EXPECT_EQ(oli::sd_inq_curr_part(), inmate);
    }
}

TEST_F(Tree, AnyCheckpointCanBeReturnedToInAnyOrder) {
    const host::Object plant = object_at("/plant");
    std::mt19937 random{1};
    std::vector<host::Object> members;
    std::vector<std::pair<host::Checkpoint, std::vector<host::Object>>> history;
    for (int step = 0; step < 400; ++step) {
        // Saved before the step's change, with the members expected at that moment.
        history.emplace_back(oli::sd_set_model_checkpoint(), members);
        if (step % 20 == 19) {
            // No entry is dropped after a return, so a later pick can lead forward again to a
            // state that had been left.
            const auto& [checkpoint, then] = history[random() % history.size()];
            oli::sd_return_to_model_checkpoint(checkpoint);
            members = then;
        } else if (step % 4 == 3 && !members.empty()) {
            const host::Object victim = members[random() % members.size()];
            elan::delete_3d(victim);
            std::erase(members, victim);
            EXPECT_THROW(oli::sd_inq_obj_pathname(victim), host::Error);
        } else {
            members.push_back(elan_ui::create_part({plant, oli::sd_gen_obj_basename(plant, "x.")}));
        }
        // Compares the order as well: members come in the order of their making, and a deletion
        // leaves the rest in place.
        ASSERT_EQ(oli::get_selection(oli::InAssembly{plant}), members);
    }
}

TEST_F(Tree, WhatCameAfterASnapshotIsToldWhateverTheOrderOfHandles) {
    const host::Object plant = object_at("/plant");
    std::vector<host::Object> snapshot;
    for (int i = 0; i < 6; ++i) {
        snapshot.push_back(elan_ui::create_part({plant, oli::sd_gen_obj_basename(plant, "x.")}));
    }
    // The deleted part stays in the snapshot, where a handle that no longer exists must do no
    // harm.
    elan::delete_3d(snapshot[2]);
    // Older than every member of the plant, the block comes after them when it is moved in.
    const host::Object block = object_at("/skid/block");
    elan::change_pa_owner(block, plant);
    const host::Object added = elan_ui::create_part({plant, oli::sd_gen_obj_basename(plant, "x.")});
    EXPECT_THAT(oli::get_selection(oli::InAssembly{plant, snapshot}), ElementsAre(block, added));

    // Neither the order of the snapshot nor a handle given twice may change the answer.
    std::ranges::reverse(snapshot);
    snapshot.insert(snapshot.end(), {block, block});
    EXPECT_THAT(oli::get_selection(oli::InAssembly{plant, snapshot}), ElementsAre(added));
}

TEST_F(Tree, AnAssemblysChildrenLeaveItsWorkplanesOut) {
    const host::Object root = oli::sd_pathname_to_obj("/").value();
    const std::vector<host::Object> before = oli::get_selection(oli::InAssembly{root});
    const host::Checkpoint checkpoint = oli::sd_set_model_checkpoint();
    type(R"((make-profile "/plane" :radius 5) (make-box "/lid" 0,0,0 1,1,1))");
    std::vector<host::Object> now = before;
    now.push_back(object_at("/lid"));
    EXPECT_EQ(oli::get_selection(oli::InAssembly{root}), now);
    // The workplane is now newer than the lid, where before it was older; it is left out both
    // times.
    type(R"((delete-object "/plane") (make-profile "/plane" :radius 6))");
    EXPECT_EQ(oli::get_selection(oli::InAssembly{root}), now);
    oli::sd_return_to_model_checkpoint(checkpoint);
    EXPECT_EQ(oli::get_selection(oli::InAssembly{root}), before);
}

TEST_F(Tree, AHandleIsNotReusedAfterAReturn) {
    const host::Checkpoint before = oli::sd_set_model_checkpoint();
    const host::Object undone = elan_ui::create_part();
    oli::sd_return_to_model_checkpoint(before);
    EXPECT_EQ(oli::sd_inq_curr_part(), object_at("/skid/block"));
    EXPECT_NE(elan_ui::create_part(), undone);
    // Asked after a new part was made, which must not bring the old handle back to life.
    EXPECT_FALSE(oli::sd_inq_obj_exists_p(undone));
}

TEST_F(Tree, TheEventComesInsideTheCommandOnceItsChangeIsWhole) {
    Lines seen;
    // Notes the innermost running command and the number of members in "/plant" at the moment of
    // the event.
    host::define_function("watch", [&] {
        seen.push_back(oli::sd_inq_curr_cmds().back() + " " + std::to_string(children_of("/plant").size()));
    });
    oli::sd_subscribe_event(oli::Event::change_object_tree, "watch");
    const host::Checkpoint before = oli::sd_set_model_checkpoint();
    elan::position_pa(object_at("/skid"), host::Translation{{1, 0, 0}});
    elan::change_pa_owner(object_at("/skid"), object_at("/plant"));
    EXPECT_THROW(elan_ui::create_part({.name = "plant"}), host::Error);
    oli::sd_return_to_model_checkpoint(before);
    // The move without a change of owner and the refused creation send no event. The count 1 shows
    // that "/skid" had already arrived when the event came, and 0 that the return was complete.
    EXPECT_THAT(seen, ElementsAre("change_pa_owner 1", "sd_return_to_model_checkpoint 0"));
}

}  // namespace
