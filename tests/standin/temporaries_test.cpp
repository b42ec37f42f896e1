#include <functional>

#include "host/checkpoints.hpp"
#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "host/profiles.hpp"
#include "host/temporary.hpp"
#include "host/variables.hpp"
#include "host/workplanes.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using namespace host::var;

/// Makes a part, an assembly with a part in it or a workplane with a circle for itself, whose deletion fails. The
/// workplane leaves the current one as it was.
class Scratch : public host::Dialog {
    Push make{*this, {.name = "make", .title = "Make", .action = [] {
                          const host::Temporary part{elan_ui::create_part({.name = "scratch"})};
                          standin::Commands::get().fail_nth(1);
                      }}};
    Push assembly{*this, {.name = "assembly", .title = "Assembly", .action = [] {
                              const host::Temporary made{elan_ui::create_assembly({.name = "scratch"})};
                              elan_ui::create_part({.owner = *made, .name = "its"});
                              standin::Commands::get().fail_nth(1);
                          }}};
    Push workplane{*this, {.name = "workplane", .title = "Workplane", .action = [] {
                               const std::optional<host::Workplane> current = oli::sd_inq_curr_wp();
                               const host::Temporary made{elan_ui::create_workplane({.normal = {0, 0, 1}})};
                               ppg_ui::circle(*made, {0, 0}, 5);
                               if (current) elan::current_wp(*current);
                               standin::Commands::get().fail_nth(1);
                           }}};
};

class Temporaries : public Story {
protected:
    Temporaries() { host::define_dialog<Scratch>({.name = "scratch", .title = "Scratch"}); }
};

TEST_F(Temporaries, AFailedDeletionIsShownAndTriedOnceMoreWhenItsDialogEnds) {
    for (const char* end : {"ok", "cancel", "abort"}) {
        type("scratch :make");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("delete_3d"))) << end;
        EXPECT_THAT(children_of("/"), ElementsAre("/scratch")) << end;
        type(end);
        EXPECT_THAT(children_of("/"), IsEmpty()) << end;
    }

    // Outside a dialog it is tried again once the typed input is done.
    type(R"((make-box "/mine" 0,0,0 1,1,1))");
    {
        const host::Temporary part{elan_ui::create_part({.name = "loose"})};
        host().commands.fail_nth(1);
    }
    EXPECT_THAT(errors(), SizeIs(1));
    type("(tree)");
    output();
    EXPECT_THAT(children_of("/"), ElementsAre("/mine"));
}

TEST_F(Temporaries, WhatTheSecondTryCannotDeleteEitherIsSaidOnceAndLeft) {
    type("scratch :make");
    EXPECT_THAT(errors(), SizeIs(1));
    oli::objflags(object_at("/"), {.q_sdro = true});
    type("ok");
    EXPECT_THAT(errors(), ElementsAre(R"("/" is read-only.)"));
    type("scratch ok (+ 1 2)");
    EXPECT_THAT(errors(), IsEmpty());
    oli::objflags(object_at("/"), {});
    type("scratch cancel (+ 1 2)");
    EXPECT_THAT(children_of("/"), ElementsAre("/scratch"));
}

TEST_F(Temporaries, NothingIsTriedAfterItsDialogHasEnded) {
    // A return to a checkpoint taken before brings it back, and then it is the user's.
    type("scratch :make");
    EXPECT_THAT(errors(), SizeIs(1));
    const host::Checkpoint with_it = oli::sd_set_model_checkpoint();
    type("ok");
    oli::sd_return_to_model_checkpoint(with_it);
    type("scratch cancel (+ 1 2)");
    EXPECT_THAT(children_of("/"), ElementsAre("/scratch"));
}

TEST_F(Temporaries, OneThatTheUserHasFilledOrMovedSinceIsTheirsAndThatIsSaidOnce) {
    type(R"((make-assembly "/line"))");
    const auto circle_on_current = [] { ppg_ui::circle(oli::sd_inq_curr_wp().value(), {20, 0}, 3); };
    const auto current_w1 = [] { elan::current_wp(oli::sd_pathname_to_wp("/w1").value()); };
    const struct {
        const char* before;  ///< Typed before the dialog starts.
        const char* make;
        std::function<void()> user;  ///< What the user does while the dialog is open; nothing leaves it as it was.
        const char* left;            ///< Where it is; empty when it is gone.
    } cases[] = {
        {"", ":make", {}, ""},
        {"", ":assembly", {}, ""},
        {"", ":workplane", {}, ""},
        // Left as the current workplane, it may be the current one again: the user made another, and came back.
        {"", ":workplane", [&] { type(R"((make-profile "/w2" :radius 1))"), current_w1(); }, ""},
        {"", ":assembly", [this] { type(R"((make-box "/scratch/mine" 0,0,0 1,1,1))"); }, "/scratch"},
        {"", ":assembly", [this] { type(R"((attach "/scratch/its" "MINE" "KEY" 1))"); }, "/scratch"},
        {"", ":make", [this] { type(R"((attach "/scratch" "MINE" "KEY" 1))"); }, "/scratch"},
        {"", ":make", [] { oli::objflags(object_at("/scratch"), {.q_sdro = true}); }, "/scratch"},
        {"", ":make", [] { elan::change_pa_owner(object_at("/scratch"), object_at("/line")); }, "/line/scratch"},
        {"", ":make",
         [] {
             elan::position_pa(object_at("/scratch"), host::Translation{{0, 0, 5}});
         },
         "/scratch"},
        {"", ":make", [] { elan::change_name_pa(object_at("/scratch"), "mine"); }, "/mine"},
        {"", ":workplane", circle_on_current, "/w1"},
        // Left behind the current workplane, it is made current by the user.
        {R"((make-profile "/w2" :radius 1))", ":workplane", current_w1, "/w1"},
    };
    for (const auto& [before, make, user, left] : cases) {
        type(before);
        const Lines children = children_of("/");
        type(std::string{"scratch "} + make);
        EXPECT_THAT(errors(), ElementsAre(HasSubstr("delete_3d"))) << make;
        if (user) user();
        type("ok");
        if (*left == 0) {
            EXPECT_THAT(errors(), IsEmpty()) << make;
            EXPECT_THAT(children_of("/"), AllOf(IsSupersetOf(children), Not(Contains(AnyOf("/scratch", "/w1")))));
        } else {
            EXPECT_THAT(errors(), ElementsAre(StartsWith('"' + std::string{left} + "\" is not deleted"))) << left;
            type("scratch ok (+ 1 2)");
            EXPECT_THAT(errors(), IsEmpty()) << left;
            EXPECT_TRUE(host().model.find(left)) << left;
            oli::objflags(object_at(left), {});
        }
        for (const std::string& child : children_of("/")) {
            if (child != "/line") type("(delete-object \"" + child + "\")");
        }
        EXPECT_THAT(children_of("/"), ElementsAre("/line")) << make << ' ' << left;
    }
}

}  // namespace
