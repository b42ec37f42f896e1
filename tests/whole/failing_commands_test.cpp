/*
 * Runs each story again and again, each time in a new host, making its first command fail, then
 * its second, and so on until a run meets no failure. After a run the user's objects are compared
 * with a snapshot taken before the story, and whatever else is left is written as one line, a
 * tree, and turned into a letter. The letters of all runs form a string that must equal the one in
 * the story's table entry. Set-up, arming, story, disarming and comparison must keep that order,
 * or the failure could strike what the test itself does.
 */
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>

#include "host/guarded_call.hpp"
#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "host/variables.hpp"
#include "tests/support/library_story.hpp"

namespace {

/// The dialog that docs/architecture.md adds as its example, defined in this test alone, so that the page's row runs as
/// it is written there while the modules gain no such dialog.
class Lift : public host::Dialog {
    // The move stands inside guarded, so a failing command costs one lift and the presses after it
    // still work: when one of three presses at height 10 fails, the part ends at 20 instead of 30.
    // Without a part the press does nothing.
    void lift() {
        if (part) host::guarded([this] { elan::position_pa(*part, host::Translation{{0, 0, *height}}); });
    }

    // After a part the next bare input goes to height, which is how the 10 in the story's :part
    // "/a" 10 needs no keyword.
    host::var::Part part{*this, {.name = "part", .title = "Part", .next = "height"}};
    host::var::Number height{*this, {.name = "height", .title = "Height", .initial = 100, .persistent = true}};
    host::var::Push go{*this, {.name = "go", .title = "Lift", .action = &Lift::lift}};
};

// One entry of the table below. The strings are typed as they stand, and the fields with a default
// may be left off at the end of an entry, but not skipped in its middle.
struct Case {
    // Becomes the end of the test's name through PrintTo, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    /// Typed before any command is made to fail. What it leaves in the model is the user's.
    const char* set_up;
    // Typed with the failure armed, so the commands it causes are the ones that N counts.
    const char* story;
    /// The trees that the story may leave, one for each outcome: every object that is not the user's as the set-up left
    /// it, as its path, the least corner of its box and any coordinate systems that it holds.
    std::vector<const char*> trees;
    /// For N = 1, 2, ...: the letter of the tree (a for the first) that the story leaves when its Nth command fails.
    /// The last letter is the run in which none failed.
    const char* tree_for_nth;
    /// Those of the user's objects that the story is meant to change, and what must hold of them instead.
    std::vector<std::string> changes = {};
    // Called after each run, whichever command failed, so it may demand only what holds for all
    // the outcomes in trees.
    std::function<void()> check = [] {};
    /// Those that are made read-only after the set-up.
    std::vector<std::string> locked = {};
    /// Owners whose contents are made read-only once the story is typed, what is typed then, and how it ends.
    std::vector<std::string> then_locked = {};
    // Typed only where then_locked names an owner, with what is left of the count still running.
    const char* then = "";
    /// What the story shows when no command fails.
    std::vector<std::string> errors = {};
};

// The hose is 20 across, so its section is 100 pi, and it ends at x = 220. Unmoved it starts at 20
// and holds 100 pi * 200, about 62,832; drawn out to the moved fitting it starts at -10 and holds
// 100 pi * 230, about 72,257. Working the volume out from where the hose starts accepts both, but
// no hose that is cut short or doubled.
void expect_one_whole_hose_and_the_fitting_as_it_was() {
    const std::vector<std::string> objects = children_of("/");
    ASSERT_THAT(objects, ElementsAre("/fitting", "/plane", StartsWith("/hose")));
    EXPECT_NEAR(volume_of(objects[2]), 100 * std::numbers::pi * (220 - box_of(objects[2])[0]), 50);
    // The test made the fitting read-only after the set-up, so that must still hold at the end,
    // whether or not it was moved.
    EXPECT_TRUE(oli::sd_inq_obj_contents_read_only_p(object_at("/fitting")));
    EXPECT_TRUE(standin::Model::get().at("/fitting").body<standin::PartBody>().coordinate_systems.empty());
}

void PrintTo(const Case& story, std::ostream* out) {
    *out << story.name;
}

// Read the letters against the trees, as in Lifting: its six presses are six commands. Where one
// of the first three fails, "/a" ends at 20, tree a; where one of the next three fails, "/b" does,
// tree b; the seventh run meets no failure and leaves both at 30, tree c. That gives "aaabbbc". An
// empty tree means that nothing but the user's objects is left. A change that makes a story run
// one command more or fewer shifts the letters after it and changes the length of the string.
const Case cases[] = {
    {"Lifting",
     R"((make-box "/a" 0,0,0 1,1,1) (make-box "/b" 5,0,0 6,1,1))",
     R"(cv_lift :part "/a" 10 :go :go :go :part "/b" :go :go :go ok)",
     {"/a@0,0,20 /b@5,0,30", "/a@0,0,30 /b@5,0,20", "/a@0,0,30 /b@5,0,30"},
     "aaabbbc",
     {"/a", "/b"},
     [] { EXPECT_THAT(box_of("/a")[2] + box_of("/b")[2], AnyOf(50.0, 60.0)); }},
    {"PlacingFromAFile",
     R"((make-assembly "/line") (make-box "/line/wall" 100,0,0 120,200,200) (make-profile "/plane" :radius 5)
        (setf mm_loadtype -2 elib_pkg "$DIR/valve.pkg"))",
     R"(orv_kw_load_libpart :owner "/line" :facecenter1 5,5,0 1,0,0 :facecenter2 120,9,9 0,1,0
        :conori_rawpick 300,0,50 :condir1 0,0,1 :condir2 1,0,0 :rot90 :repos_it :translate 0,5,0 cancel :ok1)",
     {"/line/valve@120,95,95 /line/valve/body@120,95,95 /line/valve/trim@130,99,99 /line/valve/trim/stem@130,99,99", "",
      "/valve@0,0,0 /valve/body@0,0,0 /valve/trim@4,4,10 /valve/trim/stem@4,4,10",
      "/line/valve@115,95,100 /line/valve/body@115,95,100 /line/valve/trim@119,99,110 /line/valve/trim/stem@119,99,110",
      "/line/valve@120,100,95 /line/valve/body@120,100,95 /line/valve/trim@130,104,99 /line/valve/trim/stem@130,104,99 "
      "/line/valve.1@295,-5,50 /line/valve.1/body@295,-5,50 /line/valve.1/trim@299,-1,60 "
      "/line/valve.1/trim/stem@299,-1,60"},
     "abbbbaaaaaaaaaaaaaabbaaaaaaaaccdaaaaaaccaaaaaaaaaaaaaaaaecaaaaaaaaaaaaaea"},
    {"AbortingADatabaseLoad",
     R"((make-box "/mine" 100,0,0 120,20,20) (setf mm_loadtype 0 elib_loadtype 2 libpartelid "block"))",
     R"(orv_kw_load_libpart 300,0,0 0,0,1 1,0,0 abort)",
     {"/block@300,0,0", ""},
     "abbaaaaaaaaaaaaaaaaaaaaabaaaaaaaaaaaa"},
    {"AbortingAfterPlacements",
     R"((make-box "/mine" 900,0,0 920,20,20) (setf mm_loadtype -2 elib_pkg "$DIR/block.pkg"))",
     R"(orv_kw_load_libpart :conori_rawpick 100,0,0 :condir1 0,0,1 :condir2 1,0,0
        :conori_rawpick 200,0,0 :condir1 0,0,1 :condir2 1,0,0 :conori_rawpick 300,0,0 :condir1 0,0,1 :condir2 1,0,0 abort)",
     {"/block@100,0,0 /block.1@200,0,0 /block.2@300,0,0", "", "/block@200,0,0 /block.1@300,0,0",
      "/block@100,0,0 /block.1@300,0,0", "/block@100,0,0 /block.1@200,0,0"},
     "abbbbaaaaaaaaaaaaaaaaaaaaacaaaaaaaaaaaaaaaadaaaaaaaaaaaaaaaaeaaaaaaaaaaaa",
     {},
     [] {
         // What was placed stays: no copy is there without the one placed before it.
         for (const auto& [copy, before] : {std::pair{"/block.1", "/block"}, {"/block.2", "/block.1"}}) {
             // Names are handed out without a gap even where a placement was lost: if only the
             // first of the three fails, the copies at 200 and 300 are called "/block" and
             // "/block.1", which is the third tree.
             EXPECT_TRUE(!oli::sd_pathname_to_obj(copy) || oli::sd_pathname_to_obj(before)) << copy;
         }
     }},
    {"AnsweringTheQuestion",
     R"((make-box "/mine" 900,0,0 920,20,20) (setf mm_loadtype -2 elib_pkg "$DIR/beam.pkg"))",
     R"(orv_kw_load_libpart :conori_rawpick 300,0,0 :condir1 0,0,1 :condir2 1,0,0
        :conori_rawpick 400,0,0 :condir1 0,0,1 :condir2 1,0,0 cancel (press "Last")
        orv_kw_load_libpart :conori_rawpick 500,0,0 :condir1 0,0,1 :condir2 1,0,0 cancel (press "All"))",
     {"/beam@300,0,0", "", "/beam@0,0,0", "/beam@300,0,0 /beam.1@400,0,0", "/beam@300,0,0 /beam.1@500,0,0"},
     "abbbbaaaaaaaaaaaaaaaaaaaaacaaaaaaaaaaaaaaadcaaaaaaaaaaadaaaaaaaaaaaaaaaaaaaaeaaaaaaaaaaaaea"},
    {"PlacingFromWorkManager",
     R"((make-box "/mine" 900,0,0 920,20,20) (make-assembly "/line") (make-box "/line/block" 100,0,0 120,20,20)
        (setf mm_loadtype -1 elib_loadtype 3 libpartelid "block"))",
     R"(orv_kw_load_libpart :owner "/line" :conori_rawpick 300,0,0 0,0,1 1,0,0
        :conori_rawpick 400,0,0 0,0,1 1,0,0 :rot90 cancel)",
     {"/line/block.1@300,0,0", "", "/block@300,0,0", "/block.1@300,0,0", "/line/block.1@300,0,0 /line/p1@380,0,0"},
     "abbaabbaaaaaaaaaaaaaaaaabbbbbcdaaaaaaaaabbbbbaaaaaaaaea"},
    {"WatchingTheTree",
     R"((make-box "/mine" 900,0,0 920,20,20))",
     R"((get_ready_bef_wm_loading) (vault-send "valve") :conori_rawpick 300,0,0 0,0,1 1,0,0 abort)",
     {"/valve@0,0,0 /valve/body@0,0,0 /valve/trim@4,4,10 /valve/trim/stem@4,4,10", "",
      "/valve@300,0,0 /valve/body@300,0,0 /valve/trim@304,4,10 /valve/trim/stem@304,4,10"},
     "abbabbbbbbbbbbbbbbbbbbbbbbbbbbbcbb"},
    {"PlacingAgainByHand",
     R"((make-box "/mine" 900,0,0 920,20,20) (setf mm_loadtype -1 elib_loadtype 3 libpartelid "block")
        orv_kw_load_libpart :conori_rawpick 100,0,0 0,0,1 1,0,0 ok)",
     R"(after_wm_repos_cx_wo_loading cancel
        after_wm_repos_cx_wo_loading :conori_rawpick 300,0,0 0,0,1 1,0,0 :conori_rawpick 400,0,0 0,0,1 1,0,0 abort)",
     {"/block@300,0,0", "/block@100,0,0", "/block@300,0,0 /p5@400,0,0"},
     "aaaaaaaaaaaaaaaaaaaabbbbbaaaaaaaaaaaaaaaaaaaaacaa",
     {"/block"},
     [] { EXPECT_THAT(children_of("/"), Contains("/block")); }},
    {"LoadingAHanger",
     R"((make-assembly "/line") (make-box "/line/block" 100,0,0 120,20,20) (setf mm_loadtype -2 elib_pkg "$DIR/block.pkg"))",
     R"(orv_kw_load_pipehanger :owner "/line" :repos_it :translate 0,50,0 :accept :rot90 ok)",
     {"/line/block.1@-20,50,0", "", "/line/block.1@-20,0,0", "/line/block.1@0,50,0", "/block@-20,50,0",
      "/block.1@-20,50,0"},
     "abbbbaaaaaacdaaefaa"},
    {"GeneratingACatalogue",
     R"((make-box "/mine" 900,0,0 920,20,20) (setf ccflistdir "$DIR"))",
     R"(cx_set_e_library :fnamefull "$DIR/line.ccf" (press "Block") :conori_rawpick 100,0,0 0,0,1 1,0,0 ok)",
     {"/block@100,0,0", "", "/block@0,0,0"},
     "abbbbaaaaaaaaaaaaaaaaaaaaacaaaaaaaaaaaaa"},
    {"WindingACoil",
     R"((make-box "/box" 0,0,0 200,100,150 :round 20) (make-profile "/plane" :radius 5))",
     R"(orv_pipe_around_box :climbdir 0,0,1 :rectpart "/box" :turns 2 :startpnt 100,0,30 :fback_dist1 10 ok)",
     {"", "/Pipe_wrap_1@-20,-20,20 /Pipe_wrap_1/p1@-10,-10,30 /Pipe_wrap_1/p2@-20,-20,20"},
     "aaaaaaaaaaaaaaaaaaaaaaaaaaabaaaabaaaaaaaaaaaaaaaaaaaaaaabaaaaaaab",
     {},
     [] {
         // A coil is whole, or not there.
         if (!oli::sd_pathname_to_obj("/Pipe_wrap_1")) return;
         // Dividing first makes the tolerance relative: a thousandth of the volume, about 395
         // either way.
         EXPECT_NEAR(volume_of("/Pipe_wrap_1") / 395'101, 1, 1e-3);
         EXPECT_EQ(solids_of("/Pipe_wrap_1"), 1);
     }},
    {"LayingTubes",
     R"((make-box "/mine" 0,0,0 9,9,9) (make-profile "/shell" :polygon '(0,0 70,0 70,40 0,40)))",
     R"(orv-boiler :profwp "/shell" :next ok)",
     {"/w1", ""},
     "aabbbbbbaa"},
    {"MovingAFitting",
     R"((make-box "/fitting" 0,-10,-10 20,10,10) (make-profile "/plane" :radius 5)
        (make-tube "/hose" '(20,0,0 220,0,0) :outer 20) (attach "/hose" "CV_FLEX_PIPE" "DO" 20))",
     R"(cv_move_fitting :apart "/fitting" :connected_hose "/hose" :repos_it :translate -30,0,0 :repos_it ok)",
     {"/fitting@-30,-10,-10 /hose@20,-10,-10", "/fitting@0,-10,-10 /hose@20,-10,-10",
      "/fitting@-30,-10,-10 /hose1@-10,-10,-10"},
     "aaaaaaabbbbaaaaaaaaaaaaaaacccccccccccc",
     {"/fitting", "/hose"},
     expect_one_whole_hose_and_the_fitting_as_it_was,
     {"/fitting"}},
    {"CancellingWhatALockedOwnerHolds",
     R"((make-box "/mine" 900,0,0 920,20,20) (make-assembly "/line"))",
     R"((get_ready_bef_wm_loading) (vault-send "block") :owner "/line" :conori_rawpick 300,0,0 0,0,1 1,0,0)",
     {"/block@0,0,0", "", "/line/block@300,0,0"},
     "abbacccccccccccccccbbbbbbccccccccc",
     {},
     [] {},
     {},
     {"/line"},
     "cancel",
     {R"("/line" is read-only.)"}},
    {"AbortingInALockedRoot",
     R"((make-box "/mine" 900,0,0 920,20,20))",
     R"((get_ready_bef_wm_loading) (vault-send "block") :conori_rawpick 300,0,0 0,0,1 1,0,0)",
     {"/block@0,0,0", "", "/block@300,0,0 /p1+1 coordinate systems", "/block@300,0,0",
      "/block@0,0,0 /p1+1 coordinate systems /p2+1 coordinate systems",
      "/block@300,0,0 /p1+1 coordinate systems /p4+1 coordinate systems",
      "/block@300,0,0 /p1+1 coordinate systems /p3+1 coordinate systems",
      "/block@300,0,0 /p1+1 coordinate systems /p2+1 coordinate systems"},
     "abbacccccccddddcccceeeeecfgchcccccc",
     {},
     [] {},
     {},
     {"/"},
     "abort",
     // Its temporary part: where the deletion fails, and again at the end. The block in between.
     {R"("/" is read-only.)", R"("/" is read-only.)", R"("/" is read-only.)"}},
};

/// What can be seen of a part or workplane, and how many coordinate systems it holds.
struct Leaf {
    // The handle's number followed by what info prints. The number tells apart two objects that
    // look alike and bear the same path, so deleting an object of the user's and making another in
    // its place does not pass for leaving it alone.
    std::string seen;
    int coordinate_systems = 0;
    // The comparison of whole maps in expect_kept needs this.
    bool operator==(const Leaf&) const = default;
};

void PrintTo(const Leaf& leaf, std::ostream* out) {
    *out << leaf.seen << " with " << leaf.coordinate_systems << " coordinate systems";
}

using Leaves = std::map<std::string, Leaf>;

class FailingCommands : public LibraryStory, public WithParamInterface<Case> {
protected:
    // Adds to the stocked library what two of the stories need: the dialog of Lifting, and the
    // catalogue file of GeneratingACatalogue, whose single entry "Block" points at block.pkg by
    // its full path.
    FailingCommands() {
        define_lift();
        const std::string header = "Line\nFirst\nSecond\nThird\nFourth\nLine parts\n100\n80\n10\n10\n9\n7\n";
        write("line.ccf", header + "Block||LOS|" + path("block.pkg") + "\n");
    }

    // Called for the first host and again after each restart, before a story can name cv_lift.
    static void define_lift() { host::define_dialog<Lift>({.name = "cv_lift", .title = "Lift"}); }

    // Only parts, workplanes and other objects without members come back from here, so an empty
    // assembly needs the separate look at paths in the test.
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

    /// The paths of all objects under the root.
    std::set<std::string> paths() {
        std::set<std::string> found;
        walk([&](const standin::Occurrence& object) { found.insert(object.path()); });
        return found;
    }

    /// The objects under the root but those, in the model's order.
    std::string tree(const std::set<std::string>& users) {
        std::string text;
        walk([&](const standin::Occurrence& object) {
            const std::string path = object.path();
            if (users.contains(path)) return;
            text += (text.empty() ? "" : " ") + path;
            // A workplane is listed by its path alone; its box is not asked for.
            const std::vector<double> box =
                object.body_if<standin::WorkplaneBody>() ? std::vector<double>{} : box_of(path);
            // The first three of the six numbers are the least corner. They are rounded to whole
            // units, so that tiny differences in the arithmetic make no new tree. A part without a
            // box of six numbers gets no "@", as in "/p1+1 coordinate systems".
            if (box.size() == 6)
                text += "@" + std::to_string(std::lround(box[0])) + "," + std::to_string(std::lround(box[1])) + "," +
                        std::to_string(std::lround(box[2]));
            int coordinate_systems = 0;
            if (const auto* part = object.body_if<standin::PartBody>())
                part->coordinate_systems.for_each([&](auto, auto&) { ++coordinate_systems; });
            if (coordinate_systems > 0) text += "+" + std::to_string(coordinate_systems) + " coordinate systems";
        });
        return text;
    }

private:
    // Visits an owner before its members and goes down each branch before the next, which fixes
    // the order of the paths in a tree. The root itself is not visited.
    void walk(const std::function<void(const standin::Occurrence&)>& visit) {
        // A std::function because the lambda calls itself by this name.
        std::function<void(const standin::Occurrence&)> down = [&](const standin::Occurrence& owner) {
            for (const standin::Occurrence& member : host().model.members(owner)) {
                visit(member);
                down(member);
            }
        };
        down(host().model.at("/"));
    }
};

/// Exactly the user's objects, but those that the story changes.
void expect_kept(const Leaves& users, const Leaves& now) {
    // Objects that the story added are dropped before the comparison, since the tree accounts for
    // them. One of the user's that has gone or changed still shows, as a missing or different
    // entry.
    Leaves kept;
    for (const auto& [path, leaf] : now) {
        if (users.contains(path)) kept[path] = leaf;
    }
    EXPECT_EQ(kept, users);
}

TEST_P(FailingCommands, TheHostLivesOnAndLeavesExactlyTheTreeOfTheFailure) {
    const Case& tested = GetParam();
    std::string letters;
    std::vector<std::string> trees{tested.trees.begin(), tested.trees.end()};
    // No upper limit is set: the loop ends at the run that met no failure, or after the first run
    // with a failed expectation.
    for (int nth = 1; !HasFailure(); ++nth) {
        SCOPED_TRACE("command " + std::to_string(nth) + " fails");
        type(tested.set_up);
        ASSERT_THAT(errors(), IsEmpty());
        for (const std::string& path : tested.locked) oli::objflags(object_at(path), {.q_sdro = true});
        // Both pictures of the user's objects are taken after the locking and before the failure
        // is armed, so they show the very state that the story finds. What the story is meant to
        // change is struck from both, and so turns up in the tree instead.
        Leaves before = leaves();
        for (const std::string& changed : tested.changes) before.erase(changed);
        std::set<std::string> users = paths();
        for (const std::string& changed : tested.changes) users.erase(changed);

        host().commands.fail_nth(nth);
        type(tested.story);
        if (!tested.then_locked.empty()) {
            // The rest of the count is put aside while the test locks the owners, and armed again
            // for what is typed next. N thus goes on counting from the story into its ending, as
            // if the locking had not happened in between.
            const int left = host().commands.nth_pending();
            host().commands.fail_nth(0);
            for (const std::string& path : tested.then_locked) oli::objflags(object_at(path), {.q_sdro = true});
            host().commands.fail_nth(left);
            type(tested.then);
        }
        // Must be read before the next line disarms the failure. Still pending means that the
        // story ran fewer than N commands, so this run is the undisturbed one.
        const bool met_no_fault = host().commands.failure_pending();
        host().commands.fail_nth(0);
        // Taken now, so that the look at errors() further down sees only what comes after the
        // story.
        const Lines shown = errors();

        // Once the story is over nothing is tried again, also where it was refused before.
        for (const std::string& path : tested.then_locked) oli::objflags(object_at(path), {});
        // By now the owners are unlocked, so a second attempt at a refused deletion would succeed
        // without an error. The tree is read only after this input, and would then lack what the
        // story left.
        type("(+ 1 2)");
        output();
        EXPECT_THAT(errors(), IsEmpty());

        expect_kept(before, leaves());
        // An empty assembly of the user's is no leaf, and shows here if it has gone.
        EXPECT_TRUE(std::ranges::includes(paths(), users)) << "An object of the user's has gone.";
        const std::string left = tree(users);
        // A tree that the entry does not know is added at the end and gets the next free letter:
        // with three known trees the first new one is d. The run goes on, so that the report at
        // the end shows all the letters at once.
        if (std::ranges::count(trees, left) == 0) trees.push_back(left);
        letters += static_cast<char>('a' + (std::ranges::find(trees, left) - trees.begin()));
        // What a dialog makes for itself stays only where the host refused to delete it.
        if (tested.then_locked.empty()) {
            EXPECT_THAT(left, Not(HasSubstr("coordinate system")));
        }
        // Whichever command failed, the dialog must have closed and its arrows must be gone.
        EXPECT_EQ(open_dialog(), "");
        EXPECT_THAT(host().arrows.shown(), IsEmpty());
        tested.check();
        if (met_no_fault) {
            // The messages are compared in the undisturbed run alone, since those of the other
            // runs depend on which command failed.
            EXPECT_EQ(shown, tested.errors);
            // Guards against a story that no longer does anything: it would meet no failure at
            // once and give a single letter. Ending at 6 or later means that at least five
            // commands ran.
            EXPECT_GT(nth, 5);
            break;
        }
        // The next run types the same set-up again and counts on the same names being free, so it
        // needs an empty model with the library and the dialog put back.
        restart();
        stock_library();
        define_lift();
    }
    // Also reached when the loop stopped early, in which case the letters are too few and the
    // report shows how far it came. The trees are printed quoted, in the order of their letters,
    // as the table holds them.
    if (letters != tested.tree_for_nth || trees.size() > tested.trees.size()) {
        std::string now;
        for (const std::string& tree : trees) now += "    \"" + tree + "\"\n";
        ADD_FAILURE() << "It leaves these trees, the new ones last:\n" << now << "for N = 1, 2, ...:\n    " << letters;
    }
}

INSTANTIATE_TEST_SUITE_P(Stories, FailingCommands, ValuesIn(cases), PrintToStringParamName());

}  // namespace
