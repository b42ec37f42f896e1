#include "host/checkpoints.hpp"
#include "host/modification.hpp"
#include "host/temporary.hpp"
#include "host/variables.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using namespace host::var;

/// Makes a part for itself whose deletion fails.
class Scratch : public host::Dialog {
    Push make{*this, {.name = "make", .title = "Make", .action = [] {
                          const host::Temporary part{elan_ui::create_part({.name = "scratch"})};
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

}  // namespace
