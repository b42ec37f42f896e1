/*
 * Types commands into the orv-boiler dialog and reads back the circles of the workplane it makes.
 * Each call of tubes_in draws a freshly named profile, starts the dialog on it and ends with
 * :next; newest_tubes then reads the last child of the root, so the tests rely on new workplanes
 * being added at the end.
 */
#include "host/workplanes.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using Circle = std::vector<double>;

constexpr const char* invalid = "Workplane is not valid !\nThere should be a valid closed profile on the WP !";
constexpr const char* square = ":polygon '(0,0 100,0 100,100 0,100)";

class Boiler : public Story {
protected:
    std::vector<Circle> newest_tubes() {
        return evaluate(R"((getf (info (car (last (children "/")))) :circles))").as<std::vector<Circle>>();
    }

    std::vector<Circle> tubes_in(const std::string& profile, const std::string& inputs = "") {
        const std::string name = "\"/shell" + std::to_string(++shells_) + "\" ";
        type("(make-profile " + name + profile + ") orv-boiler :profwp " + name + inputs + " :next");
        return newest_tubes();
    }

    // Order counts as well as position: tube i must match tube i of the expected list, each number
    // within 1e-6.
    static auto SameAs(const std::vector<Circle>& tubes) {
        std::vector<Matcher<Circle>> each;
        for (const Circle& tube : tubes) each.push_back(Pointwise(DoubleNear(1e-6), tube));
        return ElementsAreArray(each);
    }

private:
    int shells_ = 0;
};

TEST_F(Boiler, EveryNextFillsTheProfileAnewAndTheNumbersAreKept) {
    EXPECT_THAT(tubes_in(":polygon '(0,0 200,0 200,100 0,100)"), SizeIs(20));
    type(":pipedia 12 :next cancel");
    EXPECT_THAT(newest_tubes(), SizeIs(18));
    ASSERT_THAT(children_of("/"), SizeIs(3));
    EXPECT_EQ(oli::sd_inq_obj_pathname(oli::sd_inq_curr_wp().value()), children_of("/").back());

    type("orv-boiler");
    EXPECT_THAT(row("pipedia"), HasSubstr(" 12  ("));
}

TEST_F(Boiler, TheGridPassesThroughTheReferencePointAtAnyDistance) {
    const std::vector<Circle> tubes = tubes_in(square, ":refpnt 35,35");
    EXPECT_THAT(tubes, IsSupersetOf({Circle{35, 35, 10}, Circle{65, 35, 10}, Circle{15, 65, 10}}));
    // Tubes in a row are 30 apart (35 to 65), so 3000 sideways is 100 whole steps. The 6000 across
    // is 200 rows, an even number, which keeps the offset rows in place. A shift of 320 is the 20
    // between x 35 and x 15 plus ten steps of 30.
    for (const char* far : {":refpnt 3035,6035", ":refpnt -2965,-5965", ":refpnt 35,35 :xshift 320"}) {
        EXPECT_THAT(tubes_in(square, far), SameAs(tubes)) << far;
    }
    EXPECT_THAT(tubes_in(square, ":refpnt 35,65"), Contains(Circle{35, 65, 10}));
}

TEST_F(Boiler, ATiltedWorkplaneGetsTheSameTubesAndAHoleNone) {
    std::vector<Circle> tubes = tubes_in(square);
    EXPECT_THAT(tubes_in(square + std::string{" :origin 7,8,9 :normal 1,-2,3 :u-dir 0,3,2"}), SameAs(tubes));
    const host::Frame frame = oli::sd_inq_wp_frame(oli::sd_inq_curr_wp().value());
    EXPECT_THAT(frame.origin, IsAt({7, 8, 9}));
    EXPECT_THAT(frame.u, IsAt(oli::sd_vec_normalize({0, 3, 2})));

    // The hole of radius 12 swallows the radius 10 tube at 50,40 and no other: a neighbour 30 away
    // comes no nearer than 20 to the hole's centre.
    ASSERT_EQ(std::erase(tubes, Circle{50, 40, 10}), 1);
    EXPECT_THAT(tubes_in(square + std::string{" :centre 50,40 :radius 12"}), SameAs(tubes));
}

TEST_F(Boiler, EachSeparateRegionIsFilled) {
    EXPECT_THAT(tubes_in(square + std::string{" :centre 335,35 :radius 15"}, ":refpnt 35,35"),
                IsSupersetOf({Circle{35, 35, 10}, Circle{335, 35, 10}}));
}

TEST_F(Boiler, ARoundShellHoldsAsManyTubesAsThePublishedTable) {
    // A tube centre may lie at most 592 - 14 = 578 from the middle, or 16.05 steps of 36. The
    // outermost that fit are the eight like (16,1), at 577.1. A shift of one full step leaves the
    // rows aligned, so this is a square grid.
    EXPECT_THAT(tubes_in(":radius 592", ":pipedia 28 :delx 36 :dely 36 :xshift 36 :refpnt 0,0"), SizeIs(805));
}

TEST_F(Boiler, BadInputGetsItsMessageAndLeavesNothing) {
    type(R"((make-profile "/open") (make-profile "/shell" :radius 50) orv-boiler :next :profwp "/open" :next)");
    EXPECT_THAT(messages(), ElementsAre(invalid, invalid, invalid));
    type(R"(:profwp "/shell" :delx 0 0.01 :dely 0.01 :next)");
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("greater than zero")));
    // The pattern stands for about 196 million grid points at a spacing of 0.01.
    EXPECT_THAT(messages(), ElementsAre(ContainsRegex("196[0-9]{6} points")));
    EXPECT_THAT(children_of("/"), ElementsAre("/open", "/shell"));
}

TEST_F(Boiler, TheModuleRegistersBothDialogsOnce) {
    start_bare_host();
    host().load_module("cv_heat_exchanger");
    host().load_module("cv_heat_exchanger");
    for (const auto& [dialog, keys] : {std::pair{"ORV_PIPE_AROUND_BOX", 40}, {"ORV-BOILER", 33}}) {
        const std::string count = "(loop for key being the hash-keys of frame2::*gui-update-table* count (search \"";
        EXPECT_EQ(evaluate(count + dialog + "\" (princ-to-string key)))").as<int>(), keys);
    }
}

}  // namespace
