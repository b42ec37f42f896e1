/*
 * Moves a fitting through the cv_move_fitting dialog and checks that the attached hose is rebuilt
 * between the fitting's new port and the end that stays put. The fixture builds one box and one
 * tube, marks the tube as a hose by an attribute, opens the dialog and picks both; each test then
 * types moves and measures what came out. The expected volume is worked out here, as section times
 * the length of a cubic, and not taken from the modeller. A rebuilt hose can have a new name, so
 * the helpers look it up afresh as the sole child of /line.
 */
#include <numbers>
#include <random>

#include "host/attributes.hpp"
#include "host/colors.hpp"
#include "host/faces.hpp"
#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/selection.hpp"
#include "host/workplanes.hpp"
#include "standin/system/text.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using host::gpnt3d;

// The tube's far end, away from the fitting. The moves act on the fitting alone, so this point
// stays fixed through them.
constexpr gpnt3d kept_end{220, 0, 0};

/// Of the cubic that leaves and arrives along those unit directions, its tangents being factors on its chord.
double spline_length(gpnt3d from, gpnt3d leaving, gpnt3d to, gpnt3d arriving, double arriving_factor) {
    const double chord = oli::sd_vec_length(to - from);
    constexpr int steps = 2000;
    double length = 0;
    // Midpoint rule for t from 0 to 1: the interval has length 1, so the mean speed over the
    // midpoints is the length itself.
    for (int i = 0; i < steps; ++i) {
        const double t = (i + 0.5) / steps;
        // Derivative of a Hermite cubic: the factors are the slopes of 3t²-2t³, t(1-t)² and t³-t².
        // At t = 0 only the leaving tangent remains, as long as the chord; at t = 1 only the
        // arriving one, chord times arriving_factor long.
        length += oli::sd_vec_length((to - from) * (6 * t * (1 - t)) + leaving * (chord * (1 - t) * (1 - 3 * t)) +
                                     arriving * (chord * arriving_factor * t * (3 * t - 2)));
    }
    return length / steps;
}

class MoveFitting : public Story {
protected:
    // The tube starts at x = 20, on the box's end face, which makes that face's centre the port. A
    // given inner diameter goes both into the geometry and into the "DI" attribute, so the two
    // agree; without it the hose is solid.
    void make_line(const std::string& inner = "") {
        type(R"((make-box "/fitting" 0,-10,-10 20,10,10) (make-assembly "/line" :origin 1,2,3 :normal 0,1,0)
                (make-tube "/line/old" '(20,0,0 220,0,0) :outer 20 )" +
             (inner.empty() ? "" : ":inner " + inner) + ")");
        type(R"((attach "/line/old" "CV_FLEX_PIPE" "DO" 20 )" + (inner.empty() ? "" : "\"DI\" " + inner) + ")");
        type("cv_move_fitting");
        pick();
    }

    // Has to be repeated after the dialog is started anew or the picks are undone. The path is
    // read at the time of the call, because a successful move replaces /line/old by a hose of
    // another name.
    void pick() { type(R"(:apart "/fitting" :connected_hose ")" + hose() + "\""); }

    /// There is exactly one.
    static std::string hose() {
        const Lines members = children_of("/line");
        EXPECT_THAT(members, SizeIs(1));
        return members.at(0);
    }

    // Finds an end by its position: a plane face whose centroid lies within 0.01 of the given
    // point. A hose that ends elsewhere therefore throws here and fails the test before its
    // normals or volume are compared.
    static host::Face end_face(gpnt3d centre) {
        for (const host::Face face : oli::get_selection(oli::FacesInPart{object_at(hose()), oli::FaceType::plane})) {
            if (oli::sd_vec_length(elan::get_vol_prop(face).centroid - centre) < 1e-2) return face;
        }
        throw std::runtime_error{"no end face at " + standin::shown(centre)};
    }

    /// The hose runs from the fitting's port, along its axis, to the kept end.
    static void expect_hose(double section, double kept_tangent_length = 1) {
        const host::Frame fitting = oli::sd_inq_obj_frame(object_at("/fitting"));
        const gpnt3d port = fitting.origin + fitting.u * 20;
        // Face normals point out of the solid, so at the port the normal is opposite to the
        // direction in which the hose leaves.
        EXPECT_THAT(std::get<k2::Plane>(oli::sd_inq_geo_props(end_face(port))).normal, IsAt(-fitting.u, 1e-3));
        EXPECT_THAT(std::get<k2::Plane>(oli::sd_inq_geo_props(end_face(kept_end))).normal, IsAt({1, 0, 0}, 1e-3));
        // A section swept square to its centre line has the volume section times length, also
        // round bends. One part in a thousand is allowed for the modeller's approximation.
        const double volume = section * spline_length(port, fitting.u, kept_end, {1, 0, 0}, kept_tangent_length);
        EXPECT_NEAR(volume_of(hose()), volume, volume * 1e-3);
        EXPECT_EQ(solids_of(hose()), 1);
    }

    void expect_no_trace_in_the_fitting() {
        EXPECT_TRUE(host().model.at("/fitting").body<standin::PartBody>().coordinate_systems.empty());
    }

    // Section areas for an outer diameter of 20: 10² π when solid, and (10² - 8²) π = 36 π with an
    // inner diameter of 16.
    static constexpr double full = 100 * std::numbers::pi;
    static constexpr double ring = 36 * std::numbers::pi;
};

// The major version is switched between the two moves, so both sweep commands run on the same
// hose. The first move only lengthens the straight hose from 200 to 230, and 100 π times 230 is
// 72256.6.
TEST_F(MoveFitting, TheHoseFollowsWithEitherSweepCommandAndUndoStepsBack) {
    make_line();
    type(R"((make-profile "/plane" :radius 5))");
    const std::string first = printed(R"((list (info "/") (children "/") (children "/line")))");
    host().system.major_version = 18;
    type(":repos_it :translate -30,0,0");
    EXPECT_EQ(hose(), "/line/hose1");
    EXPECT_NEAR(volume_of(hose()), 72256.6, 0.1);
    host().system.major_version = 19;
    type(":repos_it :translate 0,60,20");
    expect_hose(full);
    EXPECT_EQ(oli::sd_inq_curr_wp(), oli::sd_pathname_to_wp("/plane"));

    // Three steps go back past both moves: the tree prints as it did before them, and the picked
    // fitting is gone from its field too.
    type(":undonow :undonow :undonow");
    EXPECT_EQ(printed(R"((list (info "/") (children "/") (children "/line")))"), first);
    EXPECT_THAT(row("apart"), EndsWith("-"));
    expect_no_trace_in_the_fitting();
    type(":repos_it ok");
    EXPECT_THAT(messages(), IsEmpty());
}

// The two straight volumes are 36 π times 230 and, after the reload and a further 30, 36 π times
// 260. The second move shows that the attributes came through the package, as the reloaded hose is
// still accepted and still hollow.
TEST_F(MoveFitting, AHollowHoseKeepsItsColourAndAttributesAlsoThroughAPackage) {
    make_line("16");
    elan_ui::set_part_base_color(object_at(hose()), 0x2060A0);
    pick();
    type(":repos_it :translate -30,0,0");
    EXPECT_NEAR(volume_of(hose()), 26012.4, 0.1);
    type(
        R"(cancel (save-package "/line" "$DIR/line.pkg") (delete-object "/line") (load-package "$DIR/line.pkg") cv_move_fitting)");
    pick();
    type(":repos_it :translate -30,0,0");
    EXPECT_NEAR(volume_of(hose()), 29405.3, 0.1);
    type(":repos_it :rotate 0,0,0 0,0,1 40 :repos_it :translate 0,0,50 ok");
    expect_hose(ring);
    EXPECT_EQ(oli::sd_inq_part_color(object_at(hose())), 0x2060A0);
    EXPECT_THAT(messages(), IsEmpty());
}

// Half a turn about 120,100 takes the port from 20,0,0 to 220,200,0, facing back along -x. The
// kept end's factor of 1.5 is set as TLEN1 and read back as TLEN2, while the new port end has
// TLEN1 at 1.0.
TEST_F(MoveFitting, AUShapedHoseKeepsEachTangentLengthAtItsOwnEnd) {
    make_line();
    oli::sd_attach_item_attribute(end_face(kept_end), "CV_FLEX_TLEN", {{"TLEN1", 1.5}});
    type(":repos_it :rotate 120,100,0 0,0,1 180");
    expect_hose(full, 1.5);
    EXPECT_EQ(oli::sd_inq_item_attribute(end_face({220, 200, 0}), "CV_FLEX_TLEN", "TLEN1"), host::AttributeValue{1.0});
    EXPECT_EQ(oli::sd_inq_item_attribute(end_face(kept_end), "CV_FLEX_TLEN", "TLEN2"), host::AttributeValue{1.5});
}

TEST_F(MoveFitting, WrongPartsAreRefused) {
    make_line();
    // The cube is offered twice: first without the hose attribute, then with it, when only its
    // lack of circular ends gives it away.
    type(R"((make-box "/cube" 500,0,0 510,10,10) :apart "/line/old" :connected_hose "/cube"
            (attach "/cube" "CV_FLEX_PIPE" "DO" 20) :connected_hose "/cube")");
    EXPECT_THAT(messages(),
                ElementsAre("You may not select a hose !", "Selected part is not recognized as a Conduva hose",
                            "Selected part does not have 2 circular edges at the ends!"));
    EXPECT_THAT(Lines({row("apart"), row("connected_hose")}), Each(EndsWith("-")));
}

// The first move puts the port exactly on the kept end, leaving no chord. The second leaves a
// chord of about 15.6, from 10 and 12, which is less than the hose's diameter of 20.
TEST_F(MoveFitting, AnImpossibleMoveKeepsTheOldHose) {
    make_line();
    for (const char* move : {":translate 200,0,0", ":translate 190,12,0"}) {
        type(std::string{":repos_it "} + move);
        EXPECT_THAT(errors(), SizeIs(1)) << move;
        EXPECT_THAT(children_of("/"), ElementsAre("/fitting", "/line"));
        EXPECT_THAT(row("connected_hose"), EndsWith(hose()));
        EXPECT_EQ(hose(), "/line/old");
        type(":undonow");
        pick();
    }
}

TEST_F(MoveFitting, AfterAMoveThatTheHoseCouldNotFollowTheNextFindsThePortAgain) {
    make_line();
    type(":repos_it :translate 190,12,0");
    EXPECT_THAT(errors(), SizeIs(1));
    // The turn is about 210,12,0, where the failed move left the port, so the port stays there and
    // only its direction changes before the long move back.
    type(":rotate 210,12,0 0,0,1 30 :repos_it :translate -220,0,0");
    expect_hose(full);
}

TEST_F(MoveFitting, AfterTypedMovesTheNextPressBringsTheHoseToThePortAsItIsNow) {
    make_line();
    // Moves typed without :repos_it shift the fitting alone, so the hose is still the old one and
    // no longer touches the port.
    type(":translate 0,30,0 :rotate 0,0,0 0,0,1 30");
    EXPECT_EQ(hose(), "/line/old");
    type(":repos_it :translate -30,0,0");
    expect_hose(full);

    // And again from the rebuilt hose.
    type(":translate 0,0,40 :repos_it :translate 5,0,0");
    expect_hose(full);
    EXPECT_THAT(messages(), IsEmpty());
    expect_no_trace_in_the_fitting();
}

TEST_F(MoveFitting, TheActionFunctionTakesItsInputsAsIfTheyWereTyped) {
    make_line();
    type(
        R"((cv_move_fitting :apart "/fitting" :connected_hose "/line/old" :repos_it :translate -30,0,0 :repos_it 'ok))");
    expect_hose(full);
    expect_no_trace_in_the_fitting();
}

TEST_F(MoveFitting, EveryWayOutLeavesAReadOnlyFittingAsItWas) {
    make_line();
    const oli::ObjectFlags flags{.q_dbro = true, .q_sdro = true, .q_sdmod = true};
    oli::objflags(object_at("/fitting"), flags);
    // After each way out the dialog is started again and the parts are picked anew, so every round
    // begins with both fields filled. The flags must come back even though the fitting was moved
    // in between.
    for (const char* way : {":translate -10,0,0", ":apart", ":undonow", "ok", "cancel", "abort"}) {
        type(std::string{":repos_it "} + way + " cv_move_fitting");
        EXPECT_EQ(oli::sd_inq_obj_flags(object_at("/fitting")), flags) << way;
        expect_no_trace_in_the_fitting();
        pick();
    }
}

TEST_F(MoveFitting, OnlyTheFittingMovesWithoutTheButtonOrWithKeepConnectedOff) {
    make_line();
    // One press covers one move: the hose follows the first by 30, but not the 5 typed after it,
    // nor the last 5 with the switch off. The fitting thus ends 10 off in y while the hose stays
    // straight.
    type(":repos_it :translate -30,0,0 :translate 0,5,0 :move_connected-p :off :repos_it :translate 0,5,0");
    EXPECT_EQ(row("connected_hose"), "");
    EXPECT_THAT(box_of("/fitting"), IsBox({-30, 0, -10}, {-10, 20, 10}));
    EXPECT_THAT(box_of(hose()), IsBox({-10, -10, -10}, {220, 10, 10}, 1e-3));
}

class RandomMoves : public MoveFitting, public WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Seed, RandomMoves, Range(0, 6));

TEST_P(RandomMoves, EachGivesATrueHoseOrACleanRefusal) {
    const bool hollow = GetParam() % 2 == 1;
    make_line(hollow ? "16" : "");
    // The generator's sequence for a seed is laid down by the standard, and taking remainders
    // keeps the moves equal everywhere, which a standard distribution would not promise.
    std::mt19937 random{static_cast<unsigned>(GetParam())};
    const auto number = [&](int reach) { return static_cast<double>(random() % (2 * reach + 1)) - reach; };
    const auto point = [&](int reach) {
        // The added 0.5 keeps z off zero, so a rotation axis made from whole numbers can never be
        // the null vector.
        return standin::shown(gpnt3d{number(reach), number(reach), number(reach) + 0.5});
    };
    int built = 0;
    for (int i = 0; i < 40; ++i) {
        std::string move = ":rotate " + point(150);
        // Appended in separate statements because the operands of a chain of + may be evaluated in
        // any order, which would change which draw goes where.
        move += " " + point(9);
        move += " " + standin::shown(number(150));
        SCOPED_TRACE(move);
        type(":repos_it " + move);
        if (errors().empty()) {
            expect_hose(hollow ? ring : full);
            ++built;
        } else {
            EXPECT_EQ(hose(), "/line/old");
        }
        EXPECT_THAT(children_of("/"), ElementsAre("/fitting", "/line"));
        EXPECT_THAT(messages(), IsEmpty());
        type(":undonow");
        pick();
    }
    // Refusals are allowed, but more than 25 of the 40 moves must give a hose, or the test would
    // pass by refusing everything.
    EXPECT_GT(built, 25);
}

}  // namespace
