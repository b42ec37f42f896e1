/*
 * Loads library parts through orv_kw_load_libpart and checks where they land, how they are named
 * and what remains after ok, cancel or abort. A placement maps a source frame on the part to a
 * target frame made of an origin, a z direction and an x direction; it runs once the target is
 * complete, and each further target places a copy. Most expectations are boxes of the block, which
 * measures 10 by 20 by 40 from its origin, so an exchange of axes shows in the box.
 */
#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "tests/support/library_story.hpp"

namespace {

class Placing : public LibraryStory {
protected:
    void load(const std::string& name = "block") {
        request_file(name);
        type("orv_kw_load_libpart");
    }
};

TEST_F(Placing, ThePartLandsOnTheTargetFrameAlsoUnderAMovedOwner) {
    type(R"((make-assembly "/line" :origin 7,8,9 :normal 0,1,1))");
    load();
    // With z along x and x along y, the block's 40 runs along x, its 10 along y and its 20 along
    // z, which gives 140,60,20 as the far corner. The owner's own shifted and tilted frame must
    // not change that.
    type(at("100,50,0", "1,0,0", "0,1,0") + "ok");
    load();
    type(R"(:owner "/line")" + at("100,50,0", "1,0,0", "0,1,0") + "ok");

    EXPECT_THAT(children_of("/"), ElementsAre("/line", "/block"));
    EXPECT_THAT(box_of("/block"), IsBox({100, 50, 0}, {140, 60, 20}));
    EXPECT_THAT(box_of(children_of("/line").at(0)), IsBox({100, 50, 0}, {140, 60, 20}));
    EXPECT_TRUE(host().model.document().marks.find(std::pair{object_at("/line"), pers::Aspect::contents}));
    EXPECT_EQ(host().viewports.current().name, "vport1");
    EXPECT_THAT(drawn_in("vport1"), SizeIs(2));
    expect_at_rest();
}

// The name is taken in the owner, so the loaded part becomes block.1, and its copy adds a number
// to that name in turn.
TEST_F(Placing, ASecondPartOfTheSameNameGetsANumberInItsOwner) {
    type(R"((make-assembly "/line") (make-box "/line/block" 500,0,0 501,1,1))");
    load();
    type(R"(:owner "/line")" + at("100,0,0") + at("200,0,0") + "ok");
    EXPECT_THAT(children_of("/line"), UnorderedElementsAre("/line/block", "/line/block.1", "/line/block.1.1"));
    EXPECT_THAT(box_of("/line/block.1.1"), IsBox({200, 0, 0}, {210, 20, 40}));
}

TEST_F(Placing, ThePreviewShowsThePartAloneWithItsSourceFrame) {
    type(R"((make-box "/mine" 500,0,0 510,10,10))");
    // Both versions must give the same preview, and after cancel the window is gone again, so the
    // second round starts from the same state.
    for (const int version : {20, 15}) {
        host().system.major_version = version;
        load("valve");
        EXPECT_EQ(host().viewports.current().name, "Catalix_Preview");
        EXPECT_EQ(host().viewports.current().placement, (oli::WindowPlacement{20, 30, 250, 350}));
        EXPECT_THAT(drawn_in("Catalix_Preview"), ElementsAre("/valve/body", "/valve/trim/stem", _));
        EXPECT_THAT(drawn_in("vport1"), ElementsAre("/mine"));
        // Three tenths of the valve's longest side, which is 30.
        EXPECT_DOUBLE_EQ(host().model_settings.coord_sys_size, 9);
        EXPECT_THAT(row("fname"), EndsWith("valve.pkg"));
        EXPECT_EQ(open_variable(), "conori_rawpick");
        type("cancel");
        EXPECT_THAT(children_of("/"), ElementsAre("/mine"));
        expect_at_rest();
    }
}

TEST_F(Placing, WithoutThePreviewThePictureIsShown) {
    write("Block.BMP", "");
    type("(setf cx_preview nil)");
    load();
    // The picture was written as Block.BMP, so it is found although the case differs. No picture
    // is written for beam, which gets the blank one.
    EXPECT_THAT(row("picture"), EndsWith("block.bmp"));
    EXPECT_THAT(host().viewports.all(), SizeIs(1));
    load("beam");
    EXPECT_THAT(row("picture"), EndsWith("bmp/cx_blank.bmp"));
}

// The part is 100 long and lies 200000 from the origin; a size of 30 shows that the length counts
// and not the distance.
TEST_F(Placing, AnAssemblyFarAwayStillGetsAFittingCoordinateSystem) {
    type(R"((make-assembly "/far") (make-box "/far/p" 200000,0,0 200100,10,10)
            (save-package "/far" "$DIR/far.pkg") (delete-object "/far"))");
    load("far");
    EXPECT_NEAR(host().model_settings.coord_sys_size, 30, 1e-6);
}

TEST_F(Placing, FacesAsFramesPutThePartFaceToFace) {
    type(R"((make-box "/wall" 100,0,0 120,200,200))");
    load();
    // Any point on a face stands for its centre: 120,30,30 lies on the wall's outer face, whose
    // centre is 120,100,100. The block's top is laid against it, so the block reaches from x = 120
    // to 160 and is centred at y = 100 and z = 100.
    type(":new_sourceparams :facecenter1 5,10,40 1,0,0 :facecenter2 120,30,30");
    EXPECT_THAT(row("source_origin"), EndsWith("5,10,40"));
    EXPECT_THAT(row("condir1"), EndsWith("1,0,0"));
    type("0,1,0 ok");
    EXPECT_THAT(box_of("/block"), IsBox({120, 95, 90}, {160, 105, 110}));
    expect_at_rest();
}

// The block's underside and the floor's top share the plane z = 0, so a pick at 5,5,0 touches
// both.
TEST_F(Placing, WhereFacesTouchTheSourceTakesThePartsAndTheTargetTheModels) {
    type(R"((make-box "/floor" -100,-100,-20 300,100,0))");
    for (const char* preview : {"t", "nil"}) {
        type(std::string{"(setf cx_preview "} + preview + ")");
        load();
        // Only the loaded part has a face at this height, and as a target it does not count, so
        // the z direction is still asked for.
        type(":conori_rawpick 5,5,40");
        EXPECT_EQ(open_variable(), "condir1");
        type(":conori_rawpick 5,5,0");
        // The floor's normal points up; the block's underside would have given 0,0,-1.
        EXPECT_THAT(row("condir1"), EndsWith(" 0,0,1"));
        type(":facecenter1 5,5,0 1,0,0 :facecenter2 5,5,0 1,0,0");
        // The source is the underside's centre 5,10,0 and the target the floor's centre 100,0,0,
        // so the block stands centred on that point.
        EXPECT_THAT(box_of("/block"), IsBox({95, -10, 0}, {105, 10, 40}));
        type("abort");
    }
}

TEST_F(Placing, AnOriginOnACurvedFaceOrOffTheWorkplaneGivesTheZDirection) {
    type(R"((make-tube "/pipe" '(100,0,0 300,0,0) :outer 20) (make-profile "/plane" :normal 1,0,0))");
    load();
    // The point lies on the pipe of radius 10, as 6² + 8² = 10², and the direction is the outward
    // normal there.
    type("150,6,8");
    EXPECT_THAT(row("condir1"), EndsWith("0,0.6,0.8"));
    // This point is in the workplane x = 0 and on no face, so the direction stays as it was; the
    // next one is 50 off the plane and takes the plane's normal.
    type(":conori_rawpick 0,500,0");
    EXPECT_THAT(row("condir1"), EndsWith("0,0.6,0.8"));
    type(":conori_rawpick 50,500,0");
    EXPECT_THAT(row("condir1"), EndsWith("1,0,0"));
}

TEST_F(Placing, CopiesShareTheContentsAndCanReuseTheDirections) {
    type(R"((make-box "/floor" 0,100,-10 1000,200,0))");
    load("valve");
    // With the switch on, an origin alone completes a target, so the two further points make two
    // copies. With x along y, the valve extends to the negative x side, from 300 back to 290.
    type(at("100,150,0", "0,0,1", "0,1,0") + ":uselastdir :on :conori_rawpick 200,150,0 300,150,0 ok");
    EXPECT_THAT(children_of("/"), ElementsAre("/floor", "/valve", "/valve.1", "/valve.2"));
    EXPECT_THAT(box_of("/valve.2"), IsBox({290, 150, 0}, {300, 160, 30}));
    EXPECT_EQ(host().model.at("/valve.2").contents, host().model.at("/valve").contents);
}

TEST_F(Placing, SourceFieldsThatAreNotEnteredAgainComeFromTheObject) {
    load();
    type(at("100,0,0") + at("200,0,0", "1,0,0", "0,1,0") + ":source_xdir 1,0,0" + at("300,0,0"));
    EXPECT_THAT(box_of("/block.2"), IsBox({300, 0, 0}, {310, 20, 40}));
    // Had the cleared x direction of 0,1,0 still counted, the block would lie turned, from x = 400
    // to 420 and y = -10 to 0.
    type(":source_xdir 0,1,0 :clear_source :conori_rawpick 400,0,0 :condir1 0,0,1 ok");
    EXPECT_THAT(box_of("/block.3"), IsBox({400, 0, 0}, {410, 20, 40}));
}

// Before the first placement there is nothing to turn, so the field is empty and the command an
// error. Afterwards :rot90 acts on the newest copy, about its origin at x = 200, whereas :repos_it
// moves the part that was loaded.
TEST_F(Placing, Rot90TurnsTheLastCopyAndRepositioningMovesTheLoadedPart) {
    load();
    EXPECT_EQ(row("rot90"), "");
    type(":rot90");
    EXPECT_THAT(errors(), SizeIs(1));
    type(at("100,0,0") + at("200,0,0") + ":rot90 :repos_it :dynamic :translate 0,50,0");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("needs a mouse")));
    EXPECT_THAT(box_of("/block.1"), IsBox({180, 0, 0}, {200, 10, 40}));
    EXPECT_THAT(box_of("/block"), IsBox({100, 50, 0}, {110, 70, 40}));
    // The half turn points the block's x axis to -x, which is why 99,50,0 is the point on that
    // axis. The pairs have unequal distances, 1 against 5 and 1 against 3, so the second and third
    // give directions only and the block keeps its size.
    type(":rotate 100,50,0 0,0,1 180 :match_three_pts 100,50,0 0,0,0 100,50,1 0,0,5 99,50,0 3,0,0 ok");
    EXPECT_THAT(box_of("/block"), IsBox({0, 0, 0}, {10, 20, 40}));
}

TEST_F(Placing, TheThreeAnswersUndoTheLastPlacementOrAllOrNone) {
    const std::pair<const char*, Lines> cases[] = {{"All", {}}, {"Last", {"/block"}}, {"Keep", {"/block", "/block.1"}}};
    for (const auto& [answer, left] : cases) {
        load();
        // The third attempt is refused, and must not become the last placement.
        type(at("100,0,0") + at("200,0,0") + ":clear_source :source_origin 1,1,1" + at("300,0,0") + "cancel");
        EXPECT_THAT(messages(), ElementsAre(text(119)));
        EXPECT_EQ(printed("(shown-shells)"), R"(("ORV_ASK_3Q"))");
        type(std::string{"(press \""} + answer + "\")");
        EXPECT_EQ(children_of("/"), left) << answer;
        EXPECT_EQ(printed("(shown-shells)"), "NIL");
        expect_at_rest();
        // Removes what the answer left, so that the next round's names start again at /block.
        type("(mapc 'delete-object (children \"/\"))");
    }
    // The value left by the last answer, Keep.
    EXPECT_EQ(printed("*userclicked*"), "3");
}

TEST_F(Placing, AFailedPlacementIsNotRecordedAndKeepsTheTargetFrame) {
    type(R"((make-assembly "/line"))");
    load();
    type(R"(:owner "/line")");
    // Locked after being chosen, so that the placement itself fails and not the choice of the
    // owner.
    oli::objflags(object_at("/line"), {.q_sdro = true});
    type(at("100,0,0"));
    EXPECT_THAT(errors(), SizeIs(1));
    EXPECT_THAT(box_of("/block"), IsBox({0, 0, 0}, {10, 20, 40}));
    EXPECT_EQ(row("rot90"), "");
    // Only the x direction is typed again: origin and z direction survived the failure, and
    // completing the target sets off the placement.
    type(R"(:owner "/" :condir2 1,0,0 ok)");
    EXPECT_THAT(children_of("/"), ElementsAre("/line", "/block"));
    EXPECT_THAT(box_of("/block"), IsBox({100, 0, 0}, {110, 20, 40}));
}

TEST_F(Placing, WithoutACheckpointCancelAsksWhetherToDelete) {
    load();
    // The target is left one direction short, so the next typed line is what runs the placement.
    // Three commands to make the frame and two to delete both are five, which makes the checkpoint
    // the sixth.
    type(at("100,0,0") + ":conori_rawpick 200,0,0 :condir1 0,0,1");
    // The green frame takes three commands to make, and it and the red one are deleted before the checkpoint.
    host().commands.fail_nth(6);
    type(":condir2 1,0,0");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("checkpoint")));
    // Without a checkpoint there is nothing to step back to, so a plain yes or no replaces the
    // three answers.
    type("cancel :yes");
    EXPECT_THAT(messages(), ElementsAre("Do you want to delete loaded part ?"));
    EXPECT_THAT(children_of("/"), IsEmpty());
}

TEST_F(Placing, OkCompletesATargetThatLacksItsXDirection) {
    load();
    // The missing x direction becomes 1,0,0. With z along y, the block's own y then points down,
    // hence z from -20 to 0.
    type("100,0,0 0,1,0 ok");
    EXPECT_THAT(box_of("/block"), IsBox({100, 0, -20}, {110, 40, 0}));
}

TEST_F(Placing, AbortDeletesAllThatWasLoadedUntilSomethingIsPlacedAndThenKeepsIt) {
    type(R"((make-box "/a" 0,0,0 1,1,1) (make-box "/b" 5,0,0 6,1,1) (save-package "/" "$DIR/pair.pkg")
            (delete-object "/a") (delete-object "/b") (make-box "/mine" 0,900,0 1,901,1))");
    load("pair");
    // The second target has only its origin, so one placement is done and one is pending when
    // abort comes; the parts stay.
    type(at("0,500,0", "0,0,1", "0,1,0") + ":conori_rawpick 0,600,0 abort");
    EXPECT_THAT(children_of("/"), ElementsAre("/mine", "/a", "/b"));
    type("(delete-object \"/a\") (delete-object \"/b\")");
    load("pair");
    type("abort");
    EXPECT_THAT(children_of("/"), ElementsAre("/mine"));

    load();
    type(at("100,0,0") + at("200,0,0") + at("300,0,0") + "abort");
    EXPECT_THAT(children_of("/"), ElementsAre("/mine", "/block", "/block.1", "/block.2"));
    EXPECT_THAT(box_of("/block"), IsBox({100, 0, 0}, {110, 20, 40}));
    expect_at_rest();
}

TEST_F(Placing, AbortPassesOverALoadedPartThatTheUserHasDeleted) {
    load();
    type(R"((delete-object "/block") abort)");
    EXPECT_THAT(errors(), IsEmpty());
    EXPECT_THAT(children_of("/"), IsEmpty());
    expect_at_rest();
}

TEST_F(Placing, ParallelDirectionsAndBadOwnersAreRefused) {
    type(R"((make-assembly "/locked"))");
    oli::objflags(object_at("/locked"), {.q_dbro = true});
    load("valve");
    const std::string parallel = text(41) + "\n\n" + text(42);
    // The x direction 0,0.001,-1 is not exactly opposite to z, but close enough to count as
    // parallel.
    type(at("100,0,0", "0,0,1", "0,0.001,-1") + ":source_zdir 1,0,0 -1,0,0");
    EXPECT_THAT(messages(), ElementsAre(parallel, parallel));
    type(":source_zdir 1,0,0 :clear_source :source_xdir 0,0,1 :facecenter1 5,5,0 :condir2 1,0,0");
    EXPECT_THAT(messages(), ElementsAre(text(116) + "  " + parallel));

    // Neither the loaded part nor an assembly inside it can become its own owner. The locked
    // assembly is refused by an error instead of a message, and the field stays at the top level.
    type(R"(:owner "/valve" :owner "/valve/trim" :owner "/locked")");
    EXPECT_THAT(messages(), ElementsAre(text(111), text(111)));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("read-only")));
    EXPECT_THAT(row("owner"), EndsWith(" /"));
    EXPECT_THAT(box_of("/valve"), IsBox({0, 0, 0}, {10, 10, 30}));
}

TEST_F(Placing, APartThatAsksForItIsHandedToTheAutoCopyDialog) {
    int started = 0;
    // Stands in for the real dialog and counts its starts. The count is read after both parts, so
    // 1 also shows that the block, which lacks the attribute, did not start it.
    host::define_instant_dialog({.name = "orv_rubber_extrude"}, [&] { ++started; });
    type(R"((make-box "/seal" 0,0,0 1,1,1) (attach "/seal" "ORV_AUTO_COPY" "V" 1 :instance)
            (save-package "/seal" "$DIR/seal.pkg") (delete-object "/seal"))");
    load("block");
    type("ok");
    load("seal");
    type("ok");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(evaluate("*assy_for_auto_copy*"), object_at("/seal"));
}

TEST_F(Placing, TheMenuIsHiddenAndComesBackOnlyWhenTheSettingIsNil) {
    type(R"((sd-create-dialog-shell "M") (setf cx_menu_control "M" *kw_lib_current_menu_page* "M"))");
    for (const auto& [setting, shown] : {std::pair{"(setf kw_close_menu_always nil)", R"(("M"))"},
                                         {"(setf kw_close_menu_always t)", "NIL"},
                                         {"(makunbound 'kw_close_menu_always)", "NIL"}}) {
        // The shell is shown anew each time, since a round can end with it hidden.
        type(std::string{"(sd-show-dialog-shell \"M\")"} + setting);
        load();
        EXPECT_EQ(printed("(shown-shells)"), "NIL");
        type("cancel");
        EXPECT_EQ(printed("(shown-shells)"), shown);
    }
}

}  // namespace
