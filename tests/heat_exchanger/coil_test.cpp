/*
 * Drives the orv_pipe_around_box dialog, which winds a pipe around a rounded box, and measures the
 * solid that results. The fixture makes "/box", wind opens the dialog on it, and a start point
 * followed by a drag distance builds the coil. Each coil is a part with two children, the path
 * first and the pipe second, which first_line and expect_pipe pick out by position. The dialog
 * stays open between steps, so later commands in a test build on earlier values. The last test
 * calls face_chain directly, without a host.
 */
#include <numbers>

#include "heat_exchanger/module/refusal.hpp"
#include "heat_exchanger/pipe_around_box/chain.hpp"
#include "host/edges.hpp"
#include "host/faces.hpp"
#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/profiles.hpp"
#include "host/selection.hpp"
#include "host/solids.hpp"
#include "host/workplanes.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using host::gpnt3d;
using std::numbers::pi;

constexpr const char* on_blend = "Start cannot be on the blend - it must be on a planar face of the rectangle !";
constexpr const char* off_sides = "Start point must be must be on a planar face of the rectangle !";
constexpr const char* no_start = "Select a start point on the part first !";

class Coil : public Story {
protected:
    Coil() { type(R"((make-box "/box" 0,0,0 200,100,150 :round 20))"); }

    // The test's inputs come last, so they can replace the climb direction or the part given here.
    void wind(const std::string& inputs, const std::string& climb = "0,0,1") {
        type("orv_pipe_around_box :climbdir " + climb + R"( :rectpart "/box" )" + inputs);
    }

    static Lines newest_coil() { return children_of(children_of("/").back()); }

    // Reads the first straight edge of the path, which tells the way the coil leaves its start:
    // its far end is where the first blend begins.
    static k2::EdgeGeo first_line() {
        return oli::sd_inq_edge_geo(
            oli::get_selection(oli::EdgesInPart{object_at(newest_coil().at(0)), oli::EdgeType::line}).at(0));
    }

    /// The newest pipe is one solid, whose only planar faces are its two ends.
    static void expect_pipe(gpnt3d start, gpnt3d end, double volume) {
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_THAT(newest_coil(), SizeIs(2));
        const std::string pipe = newest_coil()[1];
        std::vector<gpnt3d> ends;
        for (const host::Face face : oli::get_selection(oli::FacesInPart{object_at(pipe), oli::FaceType::plane})) {
            ends.push_back(elan::get_vol_prop(face).centroid);
        }
        EXPECT_THAT(ends, UnorderedElementsAre(IsAt(start, 1e-3), IsAt(end, 1e-3)));
        EXPECT_EQ(solids_of(pipe), 1);
        // The tolerance is relative, one part in a thousand, so it suits one turn as well as five.
        EXPECT_NEAR(volume_of(pipe) / volume, 1, 1e-3);
    }

    static double volume_of_turns(double turns, double radius = 10, double pitch = 20) {
        // Describes the 200 by 100 box with corners of radius 20: the straight parts are 2 * (160
        // + 60) = 440, and the four corners make one full circle.
        const double perimeter = 440 + 2 * pi * 20;
        const double slope = pitch / perimeter;
        // The climb follows the box's surface while the pipe's centre runs one pipe radius outside
        // it. In a corner the centre therefore turns on radius 30 but rises only as fast as an arc
        // of radius 20. With the defaults a turn is about 628.8 long, and five turns of
        // cross-section 100 * pi give the 987,753 used below.
        const double length = 440 * std::hypot(1, slope) + 2 * pi * std::hypot(20 + radius, 20 * slope);
        return turns * length * pi * radius * radius;
    }
};

TEST_F(Coil, TheDefaultsGiveOneSolidOfFiveTurns) {
    wind(":startpnt 100,0,30");
    EXPECT_THAT(host().console.prompt(), HasSubstr("positive along 1,0,0"));
    EXPECT_THAT(oli::sd_inq_wp_frame(oli::sd_inq_curr_wp().value()).origin, IsAt({100, -10, 30}));
    type(":fback_dist1 10");
    EXPECT_THAT(children_of("/"), ElementsAre("/box", StartsWith("/Pipe_wrap_")));
    EXPECT_THAT(first_line().start_pnt, IsAt({100, -10, 30}));
    // The straight run from x 100 to the blend at x 180 is 80 long, and 80 * 20 / 565.66 gives the
    // climb of 2.8285.
    EXPECT_THAT(first_line().end_pnt, IsAt({180, -10, 32.8285}, 1e-4));
    expect_pipe({100, -10, 30}, {100, -10, 130}, 987'753);
    EXPECT_THAT(row("startpnt"), EndsWith("-"));
    EXPECT_THAT(host().arrows.shown(), SizeIs(1)) << "the climb direction alone";
    EXPECT_THAT(host().quickviews.shown(), IsEmpty());

    type("cancel");
    EXPECT_THAT(children_of("/"), SizeIs(2));
}

TEST_F(Coil, ItLeavesTowardsTheDraggedSideInEveryRelease) {
    // The sign of the drag alone picks the side; its size, from 0.01 to 5000, changes nothing. The
    // flat part of the face runs from x 20 to x 180, so those are the two possible ends of the
    // first line.
    const std::tuple<int, const char*, double> cases[] = {
        {18, "0.01", 180}, {19, "-0.01", 20}, {20, "5000", 180}, {20, "-5000", 20}};
    wind(":turns 1");
    for (const auto& [release, drag, end_x] : cases) {
        host().system.major_version = release;
        type(std::string{":startpnt 170,0,30 :fback_dist1 "} + drag);
        EXPECT_NEAR(first_line().end_pnt.x, end_x, 1e-6) << drag;
        expect_pipe({170, -10, 30}, {170, -10, 50}, volume_of_turns(1));
    }
    EXPECT_THAT(children_of("/"), SizeIs(5));
}

TEST_F(Coil, ItClimbsDownwardsWithItsOwnRadiusAndPitch) {
    wind(":pitch 7 :piperad 4", "0,0,-1");
    // A radius of 4 given after a pitch of 7 leaves the pitch at 8, twice the radius. The 30 typed
    // afterwards stands, and two turns then go down from 120 to 60.
    EXPECT_THAT(row("pitch"), EndsWith(" 8"));
    type(":pitch 30 :turns 2 :startpnt 200,40,120 :fback_dist1 1");
    // Seen along the climb axis the positive direction is anticlockwise, so on the face x = 200 a
    // climb along -z leads towards y 20, and one along +z towards y 80.
    EXPECT_NEAR(first_line().end_pnt.y, 20, 1e-6) << "anticlockwise about the climb";
    expect_pipe({204, 40, 120}, {204, 40, 60}, volume_of_turns(2, 4, 30));

    type(":climbdir 0,0,1 :turns 1 :startpnt 200,40,10 :fback_dist1 1");
    EXPECT_NEAR(first_line().end_pnt.y, 80, 1e-6) << "also when the climb is reversed after the part was chosen";
}

TEST_F(Coil, TheBoxNeedNotLieAlongTheAxes) {
    // The three vectors are perpendicular and of unit length, and z is x cross y. The start point
    // 70,-40,50 is 90 along x, 0 along y and 30 along z, that is, on the face y = 0. The pipe's
    // centre lies 10 outside it, hence the -10 in the expected start.
    const gpnt3d x = gpnt3d{2, -2, 1} * (1.0 / 3), y = gpnt3d{2, 1, -2} * (1.0 / 3), z = gpnt3d{1, 2, 2} * (1.0 / 3);
    elan::position_pa(object_at("/box"), host::MatchThreePoints{{{{}, {1, 0, 0}, {0, 1, 0}}}, {{{}, x, y}}});
    wind(":turns 2 :startpnt 70,-40,50 :fback_dist1 -10", "1,2,2");
    const gpnt3d start = x * 90 - y * 10 + z * 30;
    expect_pipe(start, start + z * 40, volume_of_turns(2));
}

TEST_F(Coil, AStartAtATangentEdgeMustLeaveAwayFromItsBlend) {
    wind(":turns 2 :startpnt 180,0,30 :fback_dist1 10");
    EXPECT_THAT(messages(), ElementsAre(on_blend));
    EXPECT_THAT(children_of("/"), ElementsAre("/box"));
    // 180 is exactly the edge between face and blend, and 179.95 is just inside the face. Both are
    // accepted when the pipe leaves towards the long flat side.
    for (const double x : {180.0, 179.95}) {
        type(":startpnt " + std::to_string(x) + ",0,30 :fback_dist1 -10");
        expect_pipe({x, -10, 30}, {x, -10, 70}, volume_of_turns(2));
    }
}

TEST_F(Coil, OkFinishesADragThatIsUnderWayAndMarksTheBox) {
    // Sets a drag value without finishing the drag, so only a preview exists until ok builds the
    // coil from the -25.
    wind(":turns 1 :startpnt 100,0,30 (pers::orv_pipe_around_box-set-dragged-fback_dist1 -25)");
    EXPECT_THAT(host().quickviews.shown(), ElementsAre(Pair(_, Field(&standin::Quickview::distance, -25))));
    type("ok");
    EXPECT_NEAR(first_line().end_pnt.x, 20, 1e-6);
    EXPECT_TRUE(host().model.document().marks.find(std::pair{object_at("/box"), pers::Aspect::contents}));
}

TEST_F(Coil, EveryEndRemovesTheHandleAndBuildsNothingWithoutADrag) {
    for (const std::string end : {"ok", "cancel", "abort"}) {
        wind(":startpnt 100,0,30 " + end);
        EXPECT_THAT(host().arrows.shown(), IsEmpty()) << end;
        EXPECT_THAT(host().quickviews.shown(), IsEmpty()) << end;
    }
    EXPECT_THAT(children_of("/"), Not(Contains(HasSubstr("Pipe_wrap_"))));
}

TEST_F(Coil, ARefusedPartIsAskedForAgainAndGetsNoCoil) {
    type(R"((make-box "/sharp" 0,0,0 200,100,150) (make-tube "/rod" '(0,0,0 0,0,90))
            (make-profile "/ring" :polygon '(0,0 90,0 90,90 0,90) :centre 40,40 :radius 9))");
    // Extrudes "/ring", which is the current workplane because it was made last. The bore through
    // the block is the single round face counted as '1' below.
    elan::extrude(elan_ui::create_part({.name = "bored"}), oli::sd_inq_curr_wp().value(), 50);
    const Lines before = children_of("/");
    const std::pair<std::string, const char*> cases[] = {
        {"/sharp", "4 blend faces running in climb direction expected but found '0' "},
        {"/bored", "4 blend faces running in climb direction expected but found '1' "},
        {"/rod", "4 Side faces expected but found '0' "}};
    for (const auto& [part, refusal] : cases) {
        wind(":startpnt 100,0,30 :rectpart \"" + part + "\"");
        EXPECT_EQ(open_variable(), "rectpart");
        type(":fback_dist1 10 :startpnt 100,0,30");
        // The messages cover both commands: the refusal, then a drag without a start, then a start
        // point that has no accepted part to lie on.
        EXPECT_THAT(messages(), ElementsAre(refusal, no_start, off_sides));
        EXPECT_EQ(children_of("/"), before);
    }
}

TEST_F(Coil, AnotherPartAsksForANewStartPoint) {
    type(R"((make-box "/box2" 0,300,0 200,400,150 :round 20))");
    wind(R"(:startpnt 100,0,30 :rectpart "/box2")");
    // Choosing another part clears the start point, its workplane and its preview, so a drag
    // straight afterwards is refused.
    EXPECT_THAT(row("startpnt"), EndsWith("-"));
    EXPECT_THAT(children_of("/"), ElementsAre("/box", "/box2")) << "no feedback workplane";
    EXPECT_THAT(host().quickviews.shown(), IsEmpty());
    type(":fback_dist1 10");
    EXPECT_THAT(messages(), ElementsAre(no_start));

    type(":startpnt 100,300,30 :fback_dist1 10");
    expect_pipe({100, 290, 30}, {100, 290, 130}, 987'753);
}

TEST_F(Coil, BadInputGetsItsMessageAndBuildsNothing) {
    type(R"((make-profile "/mine" :radius 5))");
    const std::pair<const char*, Lines> cases[] = {
        {":fback_dist1 10", {no_start}},
        {R"(:fback_wp1 "/mine" :fback_dist1 10)", {no_start}},
        {":startpnt 192,4,30", {on_blend}},
        {":startpnt 100,0,30 :startpnt 100,50,150 :fback_dist1 10", {off_sides, no_start}},
        {":piperad 0", {"Pipe radius must be a number bigger than zero !"}},
        {":turns -3", {"Number of turns must be a number bigger than zero !"}},
        {":startpnt 100,0,30 :climbdir 1,0,0 :fback_dist1 10",
         {"WP v axis should be in CLIMB direction but it is not !"}},
    };
    for (const auto& [inputs, expected] : cases) {
        wind(inputs);
        EXPECT_EQ(messages(), expected) << inputs;
        EXPECT_THAT(children_of("/"), ElementsAre("/box", "/mine")) << inputs;
        // A refused radius or number of turns leaves the default in its row.
        EXPECT_THAT((Lines{row("piperad"), row("turns")}), ElementsAre(HasSubstr(" 10  ("), EndsWith(" 5")));
    }
}

TEST_F(Coil, TurnsThatCannotBeCopiedLeaveNoPartOfACoil) {
    const std::pair<std::string, const char*> cases[] = {
        {":turns 50000", "49999 copies"}, {":turns 2.5", "1.5 copies"}, {":pitch 0", "offset"}};
    for (const auto& [inputs, reason] : cases) {
        wind(inputs + " :startpnt 100,0,30 :fback_dist1 10");
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(reason)));
        EXPECT_THAT(children_of("/"), ElementsAre("/box"));
    }
}

TEST_F(Coil, AFeedbackWorkplaneThatCouldNotBeDeletedGoesAtTheEndUnlessAProfileIsDrawnOnIt) {
    for (const bool drawn : {false, true}) {
        wind(":startpnt 100,0,30");
        // With the root read-only the dialog cannot delete its feedback workplane. Once the flag
        // is lifted, the end of the dialog tries again.
        oli::objflags(object_at("/"), {.q_sdro = true});
        // Measuring the part again makes a workplane too, which fails as well.
        type(R"(:rectpart "/box")");
        EXPECT_THAT(errors(), AllOf(Not(IsEmpty()), Each(R"("/" is read-only.)")));
        oli::objflags(object_at("/"), {});
        // It is the current workplane, so what the user draws next is drawn on it.
        if (drawn) ppg_ui::circle(oli::sd_inq_curr_wp().value(), {30, 0}, 5);
        type("cancel");
        if (!drawn) {
            EXPECT_THAT(errors(), IsEmpty());
            EXPECT_THAT(children_of("/"), ElementsAre("/box"));
            continue;
        }
        EXPECT_THAT(errors(), ElementsAre(R"("/w1" is not deleted: it has changed since a step left it, so it is )"
                                          "taken for yours."));
        // One more step shows that the workplane is left alone from then on, and not deleted late.
        type("(+ 1 2)");
        EXPECT_THAT(children_of("/"), ElementsAre("/box", "/w1"));
        EXPECT_THAT(oli::sd_inq_curr_wp(), Optional(oli::sd_pathname_to_wp("/w1").value()));
    }
}

TEST(FaceChain, FacesThatFormNoRingAreRefused) {
    using orv_cv::Link;
    // Each link gets a new face id and two edge numbers. Two links are neighbours when they share
    // an edge number, so the sides 0-1, 2-3, 4-5 and 6-7 need blends that join 1-2, 3-4, 5-6 and
    // 7-0.
    auto next = [id = std::uint64_t{0}](std::uint64_t from, std::uint64_t to) mutable {
        return Link{.record = {.face = {++id}}, .edges = {{from}, {to}}};
    };
    const std::vector sides{next(0, 1), next(2, 3), next(4, 5), next(6, 7)};
    const auto chain_with = [&](const std::vector<Link>& blends) {
        // Returns a callable, since ThrowsMessage has to make the call itself; the cases that
        // expect a value call it at once.
        return [&, blends] { return orv_cv::face_chain(sides[0], sides, blends, {}); };
    };
    EXPECT_THAT(chain_with({next(1, 2), next(3, 4), next(5, 6), next(7, 0)})(), Optional(SizeIs(8)));
    // The chain runs through all the faces, but its last edge is 9 and not 0, so the ring stays
    // open and no value comes back.
    EXPECT_FALSE(chain_with({next(1, 2), next(3, 4), next(5, 6), next(7, 9)})());
    // No side has edge 9, so the walk stops halfway. In the next case two blends share edge 3, and
    // the continuation is ambiguous.
    EXPECT_THAT(chain_with({next(1, 2), next(3, 9), next(5, 6), next(7, 0)}),
                ThrowsMessage<orv_cv::Refused>(StrEq("Cannot find faces after each other !")));
    EXPECT_THAT(chain_with({next(1, 2), next(3, 4), next(3, 6), next(7, 0)}),
                ThrowsMessage<orv_cv::Refused>(StrEq("Cannot find 1 continuation face !")));
}

}  // namespace
