#include <functional>
#include <map>
#include <numbers>

#include "host/modification.hpp"
#include "host/objects.hpp"
#include "tests/support/library_story.hpp"

namespace {

struct Case {
    const char* name;
    /// Typed before any command is made to fail. What it leaves in the model is the user's.
    const char* set_up;
    const char* story;
    /// The paths of the parts and workplanes that the story is meant to make, if it gets that far.
    const char* makes;
    /// Those of the user's objects that the story is meant to change, and what must hold of them instead.
    std::vector<std::string> changes;
    std::function<void()> check = [] {};
    /// Those that are made read-only after the set-up.
    std::vector<std::string> locked;
};

void expect_one_whole_hose_and_the_fitting_as_it_was() {
    const std::vector<std::string> objects = children_of("/");
    ASSERT_THAT(objects, ElementsAre("/fitting", "/plane", StartsWith("/hose")));
    EXPECT_NEAR(volume_of(objects[2]), 100 * std::numbers::pi * (220 - box_of(objects[2])[0]), 50);
    EXPECT_TRUE(oli::sd_inq_obj_contents_read_only_p(object_at("/fitting")));
    EXPECT_TRUE(standin::Model::get().at("/fitting").body<standin::PartBody>().coordinate_systems.empty());
}

void PrintTo(const Case& story, std::ostream* out) {
    *out << story.name;
}

const Case cases[] = {
    {"PlacingFromAFile",
     R"((make-assembly "/line") (make-box "/line/wall" 100,0,0 120,200,200) (make-profile "/plane" :radius 5)
        (setf mm_loadtype -2 elib_pkg "$DIR/valve.pkg"))",
     R"(orv_kw_load_libpart :owner "/line" :facecenter1 5,5,0 1,0,0 :facecenter2 120,9,9 0,1,0
        :conori_rawpick 300,0,50 :condir1 0,0,1 :condir2 1,0,0 :rot90 :repos_it :translate 0,5,0 cancel :ok1)",
     "(/line)?/valve(\\.1)?/.*"},
    {"AbortingADatabaseLoad",
     R"((make-box "/mine" 100,0,0 120,20,20) (setf mm_loadtype 0 elib_loadtype 2 libpartelid "block"))",
     R"(orv_kw_load_libpart 300,0,0 0,0,1 1,0,0 abort)", "/block"},
    {"AbortingAfterPlacements",
     R"((make-box "/mine" 900,0,0 920,20,20) (setf mm_loadtype -2 elib_pkg "$DIR/block.pkg"))",
     R"(orv_kw_load_libpart :conori_rawpick 100,0,0 :condir1 0,0,1 :condir2 1,0,0
        :conori_rawpick 200,0,0 :condir1 0,0,1 :condir2 1,0,0 :conori_rawpick 300,0,0 :condir1 0,0,1 :condir2 1,0,0 abort)",
     "/block(\\.[12])?",
     {},
     [] {
         // What was placed stays: no copy is there without the one placed before it.
         for (const auto& [copy, before] : {std::pair{"/block.1", "/block"}, {"/block.2", "/block.1"}}) {
             EXPECT_TRUE(!oli::sd_pathname_to_obj(copy) || oli::sd_pathname_to_obj(before)) << copy;
         }
     }},
    {"AnsweringTheQuestion", R"((make-box "/mine" 900,0,0 920,20,20) (setf mm_loadtype -2 elib_pkg "$DIR/beam.pkg"))",
     R"(orv_kw_load_libpart :conori_rawpick 300,0,0 :condir1 0,0,1 :condir2 1,0,0
        :conori_rawpick 400,0,0 :condir1 0,0,1 :condir2 1,0,0 cancel (press "Last")
        orv_kw_load_libpart :conori_rawpick 500,0,0 :condir1 0,0,1 :condir2 1,0,0 cancel (press "All"))",
     "/beam(\\.1)?"},
    {"PlacingFromWorkManager",
     R"((make-box "/mine" 900,0,0 920,20,20) (make-assembly "/line") (make-box "/line/block" 100,0,0 120,20,20)
        (setf mm_loadtype -1 elib_loadtype 3 libpartelid "block"))",
     R"(orv_kw_load_libpart :owner "/line" :conori_rawpick 300,0,0 0,0,1 1,0,0
        :conori_rawpick 400,0,0 0,0,1 1,0,0 :rot90 cancel)",
     "(/line)?/block(\\.[0-9]+)?"},
    {"WatchingTheTree", R"((make-box "/mine" 900,0,0 920,20,20))",
     R"((get_ready_bef_wm_loading) (vault-send "valve") :conori_rawpick 300,0,0 0,0,1 1,0,0 abort)", "/valve/.*"},
    {"PlacingAgainByHand",
     R"((make-box "/mine" 900,0,0 920,20,20) (setf mm_loadtype -1 elib_loadtype 3 libpartelid "block")
        orv_kw_load_libpart :conori_rawpick 100,0,0 0,0,1 1,0,0 ok)",
     R"(after_wm_repos_cx_wo_loading cancel
        after_wm_repos_cx_wo_loading :conori_rawpick 300,0,0 0,0,1 1,0,0 :conori_rawpick 400,0,0 0,0,1 1,0,0 abort)",
     "/block\\.1",
     {"/block"},
     [] { EXPECT_THAT(children_of("/"), Contains("/block")); }},
    {"LoadingAHanger",
     R"((make-assembly "/line") (make-box "/line/block" 100,0,0 120,20,20) (setf mm_loadtype -2 elib_pkg "$DIR/block.pkg"))",
     R"(orv_kw_load_pipehanger :owner "/line" :repos_it :translate 0,50,0 :accept :rot90 ok)", "(/line)?/block(\\.1)?"},
    {"GeneratingACatalogue", R"((make-box "/mine" 900,0,0 920,20,20) (setf ccflistdir "$DIR"))",
     R"(cx_set_e_library :fnamefull "$DIR/line.ccf" (press "Block") :conori_rawpick 100,0,0 0,0,1 1,0,0 ok)", "/block"},
    {"WindingACoil",
     R"((make-box "/box" 0,0,0 200,100,150 :round 20) (make-profile "/plane" :radius 5))",
     R"(orv_pipe_around_box :climbdir 0,0,1 :rectpart "/box" :turns 2 :startpnt 100,0,30 :fback_dist1 10 ok)",
     "/Pipe_wrap_1/.*",
     {},
     [] {
         // A coil is whole, or not there.
         if (!oli::sd_pathname_to_obj("/Pipe_wrap_1")) return;
         EXPECT_NEAR(volume_of("/Pipe_wrap_1") / 395'101, 1, 1e-3);
         EXPECT_EQ(solids_of("/Pipe_wrap_1"), 1);
     }},
    {"LayingTubes", R"((make-box "/mine" 0,0,0 9,9,9) (make-profile "/shell" :polygon '(0,0 70,0 70,40 0,40)))",
     R"(orv-boiler :profwp "/shell" :next ok)", "/w1"},
    {"MovingAFitting",
     R"((make-box "/fitting" 0,-10,-10 20,10,10) (make-profile "/plane" :radius 5)
        (make-tube "/hose" '(20,0,0 220,0,0) :outer 20) (attach "/hose" "CV_FLEX_PIPE" "DO" 20))",
     R"(cv_move_fitting :apart "/fitting" :connected_hose "/hose" :repos_it :translate -30,0,0 :repos_it ok)",
     "/hose.*",
     {"/fitting", "/hose"},
     expect_one_whole_hose_and_the_fitting_as_it_was,
     {"/fitting"}},
};

/// What can be seen of a part or workplane, and how many coordinate systems it holds.
struct Leaf {
    std::string seen;
    int coordinate_systems = 0;
    bool operator==(const Leaf&) const = default;
};

void PrintTo(const Leaf& leaf, std::ostream* out) {
    *out << leaf.seen << " with " << leaf.coordinate_systems << " coordinate systems";
}

using Leaves = std::map<std::string, Leaf>;

class FailingCommands : public LibraryStory, public WithParamInterface<Case> {
protected:
    FailingCommands() {
        const std::string header = "Line\nFirst\nSecond\nThird\nFourth\nLine parts\n100\n80\n10\n10\n9\n7\n";
        write("line.ccf", header + "Block||LOS|" + path("block.pkg") + "\n");
    }

    Leaves leaves() {
        Leaves found;
        for (const standin::Occurrence& leaf : host().model.leaves(host().model.at("/"))) {
            const std::string path = leaf.path();
            Leaf& held = found[path];
            held.seen = std::to_string(leaf.handle.id) + printed("(info \"" + path + "\")");
            if (const auto* part = leaf.body_if<standin::PartBody>())
                part->coordinate_systems.for_each([&](auto, auto&) { ++held.coordinate_systems; });
        }
        return found;
    }
};

/// Exactly the user's objects, but those that the story changes, and what it is meant to make, without anything of a
/// dialog's own in it.
void expect_only(const Leaves& users, const Leaves& now, const Case& tested) {
    Leaves kept;
    std::vector<std::string> strays;
    for (const auto& [path, leaf] : now) {
        if (std::ranges::count(tested.changes, path) > 0) continue;
        if (users.contains(path)) {
            kept[path] = leaf;
        } else if (!Matches(MatchesRegex(tested.makes))(path) || leaf.coordinate_systems > 0) {
            strays.push_back(path + ": " + PrintToString(leaf));
        }
    }
    EXPECT_EQ(kept, users);
    EXPECT_THAT(strays, IsEmpty());
}

TEST_P(FailingCommands, TheHostLivesOnAndTheUsersObjectsAreUnchanged) {
    const Case& tested = GetParam();
    for (int nth = 1; !HasFailure(); ++nth) {
        SCOPED_TRACE("command " + std::to_string(nth) + " fails");
        type(tested.set_up);
        ASSERT_THAT(errors(), IsEmpty());
        for (const std::string& path : tested.locked) oli::objflags(object_at(path), {.q_sdro = true});
        Leaves before = leaves();
        for (const std::string& changed : tested.changes) before.erase(changed);

        host().commands.fail_nth(nth);
        type(tested.story);
        const bool met_no_fault = host().commands.failure_pending();
        host().commands.fail_nth(0);
        const Lines shown = errors();

        expect_only(before, leaves(), tested);
        EXPECT_EQ(open_dialog(), "");
        EXPECT_THAT(host().arrows.shown(), IsEmpty());
        tested.check();
        if (met_no_fault) {
            EXPECT_THAT(shown, IsEmpty());
            EXPECT_GT(nth, 5);
            return;
        }
        restart();
        stock_library();
    }
}

INSTANTIATE_TEST_SUITE_P(Stories, FailingCommands, ValuesIn(cases), PrintToStringParamName());

}  // namespace
