#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "host/viewports.hpp"
#include "tests/support/library_story.hpp"

namespace {

constexpr const char* placing_dialog = "after_wm_repos_cx_wo_loading";

class WorkManager : public LibraryStory {
protected:
    WorkManager() { type(R"((make-box "/mine" 900,0,0 910,10,10))"); }

    void ask_for(const std::string& name) {
        request(-1, 3, name);
        type("orv_kw_load_libpart");
    }
};

TEST_F(WorkManager, ARequestedPartIsHandedOverAndPlacedWithCopies) {
    ask_for("beam");
    EXPECT_EQ(open_dialog(), placing_dialog);
    EXPECT_THAT(host().peer.received(),
                ElementsAre(MatchesRegex("LIST_MACRO_NAMES  '[^']+' "), MatchesRegex("INPUT '.*/wm_cx.mac' "),
                            MatchesRegex("orv_load_kw_part '' 'beam' '[^']+'")));
    type(at("100,200,300", "1,0,0", "0,1,0") + at("500,0,0", "1,0,0", "0,1,0") + ":clear_source" + at("0,900,0") +
         "ok");
    const Lines objects = children_of("/");
    ASSERT_THAT(objects, ElementsAre("/mine", "/beam", _, _));
    EXPECT_THAT(box_of(objects[1]), IsBox({100, 200, 300}, {130, 400, 350}));
    EXPECT_THAT(box_of(objects[2]), IsBox({500, 0, 0}, {530, 200, 50}));
    EXPECT_THAT(box_of(objects[3]), IsBox({0, 900, 0}, {200, 950, 30}));
    EXPECT_THAT(drawn_in("vport1"), SizeIs(4));
    expect_at_rest();

    // The macro is known now, and the preview is there already.
    ask_for("valve");
    EXPECT_THAT(host().peer.received(), Contains(StartsWith("INPUT")).Times(1));
    EXPECT_THAT(drawn_in("Catalix_Preview"), IsSupersetOf({"/valve/body", "/valve/trim/stem"}));
}

TEST_F(WorkManager, TheTreeWatchHandsOverOnlyWhatWorkManagerLoads) {
    for (const std::string name : {"block", "valve"}) {
        type("(get_ready_bef_wm_loading) (make-assembly \"/void-" + name + "\") (vault-send \"" + name + "\")");
        EXPECT_EQ(open_dialog(), placing_dialog);
        type(at("100,0,0") + "ok");
        EXPECT_DOUBLE_EQ(box_of("/" + name)[0], 100);
    }
    type(R"((get_ready_bef_wm_loading) (load-package "$DIR/beam.pkg"))");
    expect_at_rest();

    // A snapshot that the host refuses says nothing, leaves none, and ends the watch of an earlier one: with no
    // snapshot, the user's own objects would pass for new.
    type(R"((get_ready_bef_wm_loading) (setf frame2::*action-call-allowed* nil) (get_ready_bef_wm_loading)
            (setf frame2::*action-call-allowed* t))");
    EXPECT_EQ(printed("*oldasses*"), "NIL");
    type(R"((vault-send "block"))");
    EXPECT_THAT(errors(), IsEmpty());
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_THAT(children_of("/"), Contains("/block"));
    expect_at_rest();
}

TEST_F(WorkManager, ANameClashInTheOwnerGetsItsNumber) {
    type(R"((make-assembly "/line") (make-assembly "/line/deep") (make-box "/line/deep/block" 0,500,0 1,501,1)
            (make-box "/block.1" 0,600,0 1,601,1))");
    ask_for("block");
    type(R"(:owner "/line")" + at("100,0,0") + "ok");
    EXPECT_THAT(box_of("/line/block.2"), IsBox({100, 0, 0}, {110, 20, 40}));
}

TEST_F(WorkManager, AfterAFailedChangeOfOwnerTheObjectCanStillBeTurnedAndCancelled) {
    type(R"((make-assembly "/line"))");
    ask_for("block");
    type(R"(:owner "/line")");
    oli::objflags(object_at("/line"), {.q_sdro = true});
    type(at("100,0,0") + ":rot90 :repos_it :translate 0,0,5 :accept");
    EXPECT_THAT(errors(), SizeIs(1));
    EXPECT_THAT(box_of("/block"), IsBox({80, 0, 5}, {100, 10, 45}));
    type("cancel");
    EXPECT_THAT(children_of("/"), ElementsAre("/mine", "/line"));
}

TEST_F(WorkManager, WhatCancelOrAbortCouldNotDeleteIsSaidOnceAndIsTheUsersFromThenOn) {
    type(R"((make-assembly "/line"))");
    for (const char* end : {"cancel", "abort"}) {
        type(R"((get_ready_bef_wm_loading) (vault-send "block") :owner "/line")" + at("100,0,0"));
        oli::objflags(object_at("/line"), {.q_sdro = true});
        type(end);
        EXPECT_THAT(errors(), ElementsAre(R"("/line" is read-only.)")) << end;
        type("(+ 1 2)");
        EXPECT_THAT(errors(), IsEmpty()) << end;
        // Writable again, the owner keeps the part whatever is typed next.
        oli::objflags(object_at("/line"), {});
        type("(+ 1 2) (+ 1 2)");
        EXPECT_THAT(children_of("/line"), ElementsAre("/line/block")) << end;
        EXPECT_THAT(box_of("/line/block"), IsBox({100, 0, 0}, {110, 20, 40})) << end;
        type(R"((delete-object "/line/block"))");
    }
    expect_at_rest();
}

TEST_F(WorkManager, CancelPassesOverADeliveredPartThatTheUserHasDeleted) {
    for (const char* end : {"cancel", "abort"}) {
        ask_for("block");
        type(std::string{R"((delete-object "/block") )"} + end);
        EXPECT_THAT(errors(), IsEmpty()) << end;
        EXPECT_THAT(children_of("/"), ElementsAre("/mine")) << end;
    }
}

TEST_F(WorkManager, ARepositioningEmptiesTheOriginFieldAndTheNextDirectionPlacesAtTheOrigin) {
    // Ended by the x direction, or by OK, which takes the source's x direction for it.
    for (const char* end : {":condir2 1,0,0 ok", "ok"}) {
        ask_for("block");
        type(":conori_rawpick 100,0,0 :condir1 0,0,1 :repos_it :translate 0,0,5 :accept");
        EXPECT_THAT(row("conori_rawpick"), EndsWith("-")) << end;
        EXPECT_THAT(box_of("/block"), IsBox({0, 0, 5}, {10, 20, 45})) << end;
        type(end);
        EXPECT_THAT(box_of("/block"), IsBox({100, 0, 5}, {110, 20, 45})) << end;
        EXPECT_THAT(messages(), IsEmpty()) << end;
        type(R"((delete-object "/block"))");
    }
}

TEST_F(WorkManager, StartedByHandItMovesWhatWasKeptButDeletesOnlyTheCopiesItMade) {
    ask_for("block");
    type(at("100,0,0") + "ok");
    for (const char* end : {"cancel", "abort"}) {
        type(std::string{placing_dialog} + " " + end);
        EXPECT_THAT(children_of("/"), ElementsAre("/mine", "/block")) << end;
        // The block is placed from its own frame, where the earlier run left it.
        type(std::string{placing_dialog} + at("300,0,0") + at("200,0,0") + end);
        EXPECT_THAT(children_of("/"), ElementsAre("/mine", "/block")) << end;
        EXPECT_THAT(box_of("/block"), IsBox({300, 0, 0}, {310, 20, 40})) << end;
    }
    expect_at_rest();
}

TEST_F(WorkManager, APreviewStepThatFailsLeavesTheOthersDoneAndTheObjectDrawn) {
    ask_for("block");
    type(at("100,0,0") + "ok");
    // Started by hand, the precondition's first command takes the block out of vport1, and then the preview draws it:
    // the second command while the preview is there, the third when it is made anew.
    for (const int nth : {2, 3}) {
        host().commands.fail_nth(nth);
        type(placing_dialog);
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("drawlist"))) << nth;
        EXPECT_THAT(drawn_in("vport1"), Contains("/block")) << nth;
        EXPECT_DOUBLE_EQ(host().viewports.find("Catalix_Preview")->placement.width, 250) << nth;
        type("cancel");
        frame2_ui::delete_vp("Catalix_Preview");
    }
}

TEST_F(WorkManager, AnOriginInTheWorkplaneGivesTheZDirection) {
    type(R"((make-profile "/plane" :normal 1,0,0))");
    ask_for("block");
    type(":conori_rawpick 50,500,0");
    EXPECT_EQ(open_variable(), "condir1");
    type(":conori_rawpick 0,500,0");
    EXPECT_THAT(row("condir1"), EndsWith("1,0,0"));
}

TEST_F(WorkManager, EachEndLeavesNoTemporaryPartAndTheUsersViewport) {
    ask_for("block");
    type(at("100,0,0") + at("200,0,0") + "cancel");
    EXPECT_THAT(children_of("/"), ElementsAre("/mine", "/block"));

    // OK completes the target frame, and the placement is then refused for its source frame.
    ask_for("beam");
    type(":source_xdir 0,0,1 :facecenter1 50,5,0 :conori_rawpick 0,300,0 :condir1 0,1,0 ok");
    EXPECT_THAT(messages(), ElementsAre(StartsWith(text(116))));
    EXPECT_THAT(children_of("/"), ElementsAre("/mine", "/block", "/beam"));

    for (const char* preview : {"t", "nil"}) {
        type(std::string{"(setf cx_preview "} + preview + ")");
        ask_for("valve");
        type("abort");
        EXPECT_THAT(children_of("/"), SizeIs(3));
        EXPECT_THAT(host().viewports.all(), ElementsAre(Field(&standin::Viewport::name, "vport1")));
    }
    type(placing_dialog);
    expect_at_rest();
}

TEST_F(WorkManager, AWatchThatFindsNothingGivesUpAndDoesNotSpoilTheNext) {
    elan_ui::create_part({.name = "empty"});
    type(R"((save-package "/empty" "$DIR/empty.pkg") (delete-object "/empty") (vault-add "$DIR/empty.pkg"))");
    ask_for("none");
    EXPECT_THAT(messages(), ElementsAre(text(114) + "\n\nnone\n\n" + text(133)));
    EXPECT_EQ(printed("*camehere*"), "11");
    expect_at_rest();

    int restarts = 0;
    host::define_instant_dialog({.name = "again"}, [&] { ++restarts; });
    type(R"((setf callagain t dialogname "again"))");
    ask_for("empty");
    EXPECT_EQ(restarts, 1);
    expect_at_rest();

    type("(setf ask_new_objects nil highlevel (list lastobj))");
    ask_for("block");
    EXPECT_EQ(open_dialog(), placing_dialog);
}

TEST_F(WorkManager, ARequestThatCannotBeSentSaysWhyAndStartsNothing) {
    for (const char* name : {"x' 'y", "two\nlines"}) {
        ask_for(name);
        EXPECT_THAT(messages(), ElementsAre(text(115)));
    }
    EXPECT_THAT(host().peer.received(), IsEmpty());

    for (const int conversations : {0, 1, 2}) {
        host().peer.answer_only(conversations);
        ask_for("block");
        EXPECT_THAT(messages(), ElementsAre(text(122))) << conversations;
    }
    host().peer.answer_only(100);
    type(R"((setf cv_path "$DIR"))");
    ask_for("block");
    EXPECT_THAT(messages(), ElementsAre(text(123) + "\n\n" + text(124)));

    // Without the check the peer does not know the macro, and neither replies nor delivers.
    type("(setf *kw-check-if-wm-macro-loaded* nil)");
    ask_for("block");
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_THAT(children_of("/"), ElementsAre("/mine"));
    expect_at_rest();
}

}  // namespace
