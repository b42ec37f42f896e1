/*
 * Drives the host with long runs of random input and checks that it still works normally
 * afterwards. A catalogue file and a small set of objects are set up first; then each step looks
 * at whether a dialog is open, picks an input that mostly suits that state, types it and checks
 * the wording of the errors. The choices come from one generator seeded by the test parameter, so
 * a failing seed can be run again. At the end a part is loaded in the ordinary way, which shows
 * that nothing left over from the run gets in the way.
 */
#include <random>

#include "tests/support/library_story.hpp"

namespace {

using host::RowKind;
using Choices = std::vector<std::string>;

constexpr const char* catalogue = R"(Random
a
b
c
d
Random
120
90
10
10
8
6
Parts||S|Parts
 File||LOS|$DIR/valve.pkg
 Database||LMM|block
 Element||MME|E-beam|MODEL|M1
 WorkManager||LWM|valve
 Missing||LWM|none
Fitting||D|cv_move_fitting
)";

// build-plant deletes everything under "/" before it makes its objects, so it can be called again
// at any time, as a disturbance and before the closing check do.
constexpr const char* plant = R"(
    (defun build-plant ()
      (mapc 'delete-object (children "/"))
      (make-assembly "/line") (make-box "/tank" 0,0,0 200,100,150 :round 20) (make-profile "/shell" :radius 50)
      (make-box "/fitting" 0,-310,-10 20,-290,10) (make-tube "/line/hose" '(20,-300,0 220,-300,0) :outer 20)
      (attach "/line/hose" "CV_FLEX_PIPE" "DO" 20))
    (build-plant)
    (setf ccflistdir "$DIR" hf_ccffilesdir "$DIR" kw_default_ccf_file "$DIR/random.ccf" kw_default_hf_ccf_file "none"
          mm_loadtype -2 elib_pkg "$DIR/block.pkg")
    kw_select_from_library)";

const Choices numbers{"2", "1", "12", "30", "-10", "0", "2.5", "1e12"};
const Choices points{"100,0,30", "200,50,75", "5,5,0", "0,0,0", "300,20,0", "1e15,0,0"};
// 0,0,0 has no length and so gives no direction.
const Choices directions{"0,0,1", "0,0,-1", "1,0,0", "0,1,1", "0,0,0"};
const Choices paths{R"("/line")",  R"("/")",           R"("/tank")",  R"("/fitting")", R"("/line/hose")",
                    R"("/valve")", R"("/line/hose1")", R"("/shell")", R"("/none")"};
const Choices texts{R"("random")", R"("none")", R"("$DIR/random.ccf")", R"("$DIR/block.pkg")", R"("")"};
const Choices states{":on", ":off", ":yes", ":no"};
const Choices motions{":translate -30,20,0", ":translate 200,0,0", ":rotate 0,0,0 0,0,1 30", ":rotate 0,0,0 0,0,0 1",
                      ":match_three_pts 0,0,0 5,0,0 0,0,1 5,1,0 1,0,0 6,0,0"};
// The repeats are weights: ok and cancel each come up two times in five, abort once.
const Choices ends{"ok", "ok", "cancel", "cancel", "abort"};
const Choices presses{"Parts", "File", "Database", "Element", "WorkManager", "Missing", "Fitting",
                      "BACK",  "MAIN", "ABOUT",    "Last",    "All",         "Keep"};
const Choices disturbances{"(build-plant)",
                           R"((delete-object (car (last (children "/")))))",
                           R"((vault-send "block"))",
                           "(close-shell (first (shown-shells)))",
                           "(setf cx_preview (not cx_preview))",
                           "help",
                           "(pop_last_kw_ui_meu)",
                           R"(orv_pipe_around_box :climbdir 0,0,1 :rectpart "/tank" :turns 2 :startpnt 100,0,30)",
                           R"(cv_move_fitting :apart "/fitting" :connected_hose "/line/hose" :repos_it)"};

class RandomInput : public LibraryStory, public WithParamInterface<int> {
protected:
    // The list must not be empty, as the remainder by zero is undefined. The result refers into
    // the list, so it lives no longer than that.
    const std::string& one_of(const Choices& choices) { return choices[random_() % choices.size()]; }
    bool one_in(unsigned n) { return random_() % n == 0; }

    std::string value_for(RowKind kind) {
        using enum RowKind;
        switch (kind) {
            case number:
            case positive_number:
            case drag:
                return one_of(numbers);
            case point_2d:
                // Makes a pair from a single number, so "12" becomes "12,5".
                return one_of(numbers) + ",5";
            case point_3d:
            case plane_face:
                return one_of(points);
            case direction:
                return one_of(directions);
            case part:
            case assembly:
            case workplane:
                return one_of(paths);
            case toggle:
                return one_of(states);
            case positioning:
                return one_of(motions);
            default:
                return one_of(texts);
        }
    }

    /// Mostly one that fits, so that the dialogs get somewhere.
    std::string next_input() {
        // Null while no dialog is open; the lines after the !run test rely on it being set.
        const standin::Run* run = host().dialogs.open_run();
        if (one_in(30)) return one_of(disturbances);
        // The remainder stays below subaction, so that kind itself is never drawn. The value often
        // doesn't fit what the dialog is asking for.
        if (one_in(30)) return value_for(static_cast<RowKind>(random_() % static_cast<unsigned>(RowKind::subaction)));
        // Without a dialog about half the inputs press a button and the rest start a dialog;
        // within one, a press is rare.
        if (one_in(run ? 50 : 2)) return "(press \"" + one_of(presses) + "\")";
        if (!run || one_in(60)) return one_of(dialogs_);
        if (one_in(25)) return one_of(ends);
        // An open variable gets a value of its own kind three times in four, otherwise a keyword
        // interrupts it.
        if (run->open_variable() && !one_in(4)) return value_for(run->open_variable()->kind());
        return one_of(run->keywords());
    }

    std::mt19937 random_{static_cast<unsigned>(GetParam())};
    const Choices dialogs_ = evaluate("(mapcar 'string (append pers::*actions* pers::*subactions*))").as<Choices>();
};

TEST_P(RandomInput, TheHostStillTakesInputAfterwards) {
    // A dialog added to or taken from either list changes this count.
    ASSERT_THAT(dialogs_, SizeIs(16));
    write("random.ccf", catalogue);
    type(plant);
    ASSERT_THAT(errors(), IsEmpty());
    for (int i = 0; i < 3000; ++i) {
        const std::string input = next_input();
        type(input);
        for (const std::string& error : errors()) {
            // Every error is one of ours, and so a sentence or Lisp's own.
            EXPECT_THAT(error, Not(AnyOf(HasSubstr("std::"), HasSubstr("bad optional"), HasSubstr("::at"),
                                         HasSubstr("unknown reason"))))
                << input;
        }
    }
    // The loop can stop in the middle of a dialog.
    type("abort abort");
    errors();
    messages();

    request_file("beam");
    type("(build-plant) orv_kw_load_libpart" + at("0,500,0") + "ok");
    // The corner is the point given above, 0,500,0, and the part measures 200 by 50 by 30.
    EXPECT_THAT(box_of("/beam"), IsBox({0, 500, 0}, {200, 550, 30}));
    EXPECT_THAT(host().arrows.shown(), IsEmpty());
}

// The end is excluded, so the seeds are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Seed, RandomInput, Range(0, 4));

}  // namespace
