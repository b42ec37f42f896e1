/*
 * Loads a block as a pipe hanger, moves and turns it in the dialog, and checks where it ends up
 * after ok, cancel and abort. The fixture makes the owner /line1 with a shifted, tilted frame and
 * sets the request before a test starts the dialog. On ok the hanger goes from the top level into
 * its owner.
 */
#include "host/modification.hpp"
#include "tests/support/library_story.hpp"

namespace {

class Hanger : public LibraryStory {
protected:
    Hanger() {
        type(R"((make-assembly "/line1" :origin 5,5,5 :normal 1,0,0))");
        request_file("block");
    }
};

// The same story runs twice, and the plain name /line1/block at the end shows that the cancelled
// run left no block behind. The quarter turn is about the hanger's own origin at x = 100: its 10
// by 20 base then covers x from 80 to 100 and y from 0 to 10.
TEST_F(Hanger, ItIsMovedTurnedAndPutIntoItsOwnerOrGoneAfterCancel) {
    const std::string story = R"(orv_kw_load_pipehanger :owner "/line1" :repos_it :translate 100,0,0 :abort :rot90 )";
    type(story + "cancel");
    EXPECT_THAT(children_of("/"), ElementsAre("/line1"));
    EXPECT_THAT(children_of("/line1"), IsEmpty());
    EXPECT_EQ(printed("ok"), "NIL");

    type(story);
    EXPECT_NE(row("rot90"), "");
    type(":repos_it :translate 0,0,7 ok");
    EXPECT_THAT(children_of("/"), ElementsAre("/line1"));
    EXPECT_THAT(box_of("/line1/block"), IsBox({80, 0, 7}, {100, 10, 47}));
    expect_at_rest();
}

TEST_F(Hanger, AnOwnerThatCannotTakeTheHangerIsNotMarkedModified) {
    const auto marked = [this] {
        return host().model.document().marks.find(std::pair{object_at("/line1"), pers::Aspect::contents}) != nullptr;
    };
    type(R"(orv_kw_load_pipehanger :owner "/line1")");
    // The owner is locked only after it was accepted, so the failure comes at ok, when the hanger
    // is to be put into it.
    oli::objflags(object_at("/line1"), {.q_sdro = true});
    type("ok");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("read-only")));
    EXPECT_THAT(children_of("/"), ElementsAre("/line1", "/block"));
    EXPECT_FALSE(marked());

    oli::objflags(object_at("/line1"), {});
    type(R"(orv_kw_load_pipehanger :owner "/line1" ok)");
    // The hanger from the refused run still stands at the top level as /block, hence the number.
    EXPECT_THAT(children_of("/line1"), ElementsAre("/line1/block.1"));
    EXPECT_TRUE(marked());
}

TEST_F(Hanger, OkIsRefusedWithoutAnOwnerAndAbortDeletesTheHanger) {
    type("orv_kw_load_pipehanger :repos_it abort");
    EXPECT_THAT(children_of("/"), ElementsAre("/line1"));

    oli::objflags(object_at("/"), {.q_sdro = true});
    request(0, 1, "nothing");
    type("orv_kw_load_pipehanger ok");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Owner is missing")));
    // The refusal keeps the dialog open, so an owner can still be named and ok typed again.
    type(R"(:owner "/line1" ok)");
    expect_at_rest();
}

}  // namespace
