/*
 * Makes solids by sweeping, extruding and uniting, then measures them against sizes worked out by
 * hand from the input. Profiles and plain boxes come partly from typed commands, partly from
 * direct calls, and both act on the one model. The loops delete what they made before the next
 * pass, since paths such as "/hose", "/slab" and "/wp" are used again.
 */
#include "host/solids.hpp"

#include <numbers>

#include "host/edges.hpp"
#include "host/faces.hpp"
#include "host/modelling.hpp"
#include "host/profiles.hpp"
#include "host/selection.hpp"
#include "host/wires.hpp"
#include "host/workplanes.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using host::gpnt3d;
using std::numbers::pi;

class Solids : public Story {
protected:
    /// A ring of the diameters 20 and 16, from the origin along x.
    static host::Object hose(const std::string& name, gpnt3d end, const links_ui::Tangent& at_end) {
        const host::Edge spine = links_ui::create_bspline(elan_ui::create_part(), {{{}, end}, {{1, 0, 0}}, at_end});
        // The normal is the spine's tangent at its start, so the ring stands square to the path.
        const host::Workplane profile = elan_ui::create_workplane({.normal = {1, 0, 0}});
        for (const double radius : {10, 8}) ppg_ui::circle(profile, {0, 0}, radius);
        const host::Object part = elan_ui::create_part({.name = name});
        host::general_sweep({.blank_part = part, .wp = profile, .spine = spine});
        return part;
    }
};

TEST_F(Solids, ARingSweptAlongASplineEndsInCirclesOnPlanes) {
    const std::pair<gpnt3d, gpnt3d> cases[] = {{{230, 0, 0}, {1, 0, 0}}, {{150, 120, 60}, {0, 0, 1}}};
    for (const auto& [end, direction] : cases) {
        const host::Object part = hose("hose", end, {direction});
        std::vector<double> radii;
        for (const host::Edge edge : oli::get_selection(oli::EdgesInPart{part, oli::EdgeType::circle})) {
            const auto circle = std::get<k2::Circle>(oli::sd_inq_geo_props(edge));
            // The far ends lie at x = 230 and x = 150, so an x below 1 tells the start.
            const bool at_start = circle.center.x < 1;
            radii.push_back(std::round(circle.radius * 1e4) / 1e4);
            EXPECT_THAT(circle.center, IsAt(at_start ? gpnt3d{} : end, 1e-4));
            EXPECT_NEAR(oli::sd_vec_length(oli::sd_inq_edge_geo(edge).start_pnt - circle.center), circle.radius, 1e-4);

            const std::vector<host::Face> faces = oli::get_selection(oli::FacesByEdge{edge, oli::FaceType::plane});
            ASSERT_THAT(faces, SizeIs(1));
            const gpnt3d outwards = at_start ? gpnt3d{-1, 0, 0} : direction;
            EXPECT_THAT(std::get<k2::Plane>(oli::sd_inq_geo_props(faces[0])).normal, IsAt(outwards, 1e-4));
            // 9 give or take 0.999 keeps the point between the radii 8 and 10, on the ring and not
            // in its bore.
            EXPECT_NEAR(oli::sd_vec_length(oli::sd_get_pnt_on_face(faces[0]) - circle.center), 9, 0.999);
        }
        EXPECT_THAT(radii, UnorderedElementsAre(8, 8, 10, 10));
        // Only the straight hose has a volume this simple: the ring's area, pi * (100 - 64), times
        // 230.
        if (end.y == 0) {
            EXPECT_NEAR(volume_of("/hose"), pi * 36 * 230, 0.1);
        }
        elan::delete_3d(part);
    }
}

TEST_F(Solids, ATangentsLengthIsAFactorOnTheChord) {
    const host::Object wire = elan_ui::create_part({.name = "wire"});
    // The chord is 100 long, so the factor 2 makes both end tangents 200 long, whatever the length
    // of 5,0,0. Along the cubic x is then 200 t (1 - t), which peaks at 50 halfway.
    links_ui::create_bspline(wire, {{{0, 0, 0}, {0, 100, 0}}, {{5, 0, 0}, 2}, {{-1, 0, 0}, 2}});
    EXPECT_THAT(box_of("/wire"), IsBox({0, 0, 0}, {50, 100, 0}, 1e-4));
    // The spine must turn back within 10 sideways, too tight for a ring of radius 10.
    EXPECT_THROW(hose("kinked", {30, 10, 0}, {{-1, 0, 0}}), host::Error);
}

TEST_F(Solids, OnlyLoopsThatStayApartAreAProfile) {
    // An area of 0 stands for curves that are no profile: loops that cross, corners on one line,
    // or no curves. A loop inside another is a hole, and loops side by side add up.
    const std::pair<std::string, double> areas[] = {
        {":polygon '(0,0 0,100 100,100 100,0)", 10'000},
        {":polygon '(0,0 100,0 100,100 0,100) :centre 50,50 :radius 10", 10'000 - pi * 100},
        {":polygon '(0,0 0,10 10,10 10,0) :radius 20 :origin 5,6,7 :normal 1,2,3", pi * 400 - 100},
        {":polygon '(0,0 10,0 10,10 0,10) :centre 50,50 :radius 10", 100 + pi * 100},
        {":polygon '(0,0 100,0 100,100 0,100) :radius 10", 0},
        {":polygon '(0,0 100,100 100,0 0,100)", 0},
        {":polygon '(0,0 100,0 50,0)", 0},
        {"", 0},
    };
    for (const auto& [curves, area] : areas) {
        type("(make-profile \"/wp\" " + curves + ")");
        const host::Workplane profile = oli::sd_inq_curr_wp().value();
        ASSERT_EQ(oli::sd_basic_wp_profile_check_p(profile), area > 0) << curves;
        if (area > 0) {
            elan::extrude(elan_ui::create_part({.name = "slab"}), profile, 2);
            EXPECT_NEAR(volume_of("/slab"), 2 * area, 0.01) << curves;
            elan::delete_3d(object_at("/slab"));
        }
        elan::delete_3d(profile);
    }
}

TEST_F(Solids, PartsAreUnitedOnlyWhereTheyMeetFaceToFace) {
    type(R"((make-box "/box" 0,0,0 10,20,30))");
    const host::Object box = object_at("/box");
    // The copies begin at x = 15 and 30 while the box ends at 10, which leaves gaps of 5.
    const auto copies = elan::create_multiple_pa_array({box, 2, {1, 0, 0}, 15});
    EXPECT_THROW(elan::unite_3d(box, copies), host::Error);
    EXPECT_THAT(children_of("/"), SizeIs(3));
    for (const host::Object copy : copies) elan::delete_3d(copy);

    // The box now ends at x = 15, so three of them at a step of 15 touch and fill 45.
    qualifiers::offset(face_at({10, 5, 5}), 5);
    elan::unite_3d(box, elan::create_multiple_pa_array({box, 2, {1, 0, 0}, 15}));
    EXPECT_THAT(children_of("/"), ElementsAre("/box"));
    EXPECT_THAT(box_of("/box"), IsBox({0, 0, 0}, {45, 20, 30}));
    EXPECT_NEAR(volume_of("/box"), 45 * 20 * 30, 0.01);
    // Separate bodies would add up to the same volume, so the count shows that they joined.
    EXPECT_EQ(solids_of("/box"), 1);

    type(R"((make-box "/left" 0,0,100 10,20,130) (make-box "/right" 25,20,130 10,0,100)
            (make-box "/aside" 25,5,100 30,25,130))");
    elan::unite_3d(object_at("/left"), {object_at("/right")});
    EXPECT_NEAR(volume_of("/left"), 25 * 20 * 30, 0.01);
    EXPECT_EQ(solids_of("/left"), 1);
    // The faces at x = 25 overlap only from y = 5 to 20, and each sticks out beyond the other.
    EXPECT_THROW(elan::unite_3d(object_at("/left"), {object_at("/aside")}), host::Error);

    // "/under" is "/on" turned over, so its top face's plane has its origin where that of the bottom of "/on" has.
    type(
        R"((make-box "/on" 0,0,200 10,10,210) (make-box "/beside" 0,-10,200 10,0,210) (make-box "/under" 0,0,200 10,10,210))");
    // The half turn takes it to y from -10 to 0 and z from 190 to 200. It lies under "/beside" and
    // touches "/on" only along an edge, so it joins by way of "/beside".
    elan::position_pa(object_at("/under"), host::Rotation{{0, 0, 200}, {1, 0, 0}, pi});
    elan::unite_3d(object_at("/on"), {object_at("/beside"), object_at("/under")});
    EXPECT_NEAR(volume_of("/on"), 3 * 10 * 10 * 10, 0.01);
    EXPECT_EQ(solids_of("/on"), 1);

    // The profile's plane has its origin in the middle of the face that it meets.
    type(R"((make-box "/base" 0,0,-10 10,10,0) (make-profile "/top" :polygon '(-5,-5 5,-5 5,5 -5,5) :origin 5,5,0))");
    elan::extrude(object_at("/base"), oli::sd_inq_curr_wp().value(), 2);
    EXPECT_NEAR(volume_of("/base"), 10 * 10 * 12, 0.01);
    EXPECT_EQ(solids_of("/base"), 1);
}

}  // namespace
