/*
 * Builds solids and a workplane by typing Lisp forms into the story fixture, then compares what
 * the kernel measures with values worked out by hand. The checks reach the geometry by its path or
 * by picking a face at a point, so those points must lie on the shapes as typed and moved. Forms
 * that must be refused run one by one, with the errors read after each.
 */
#include <array>
#include <cmath>
#include <numbers>

#include "host/faces.hpp"
#include "host/modelling.hpp"
#include "host/selection.hpp"
#include "host/workplanes.hpp"
#include "standin/model/edits.hpp"
#include "tests/support/model.hpp"
#include "tests/support/story.hpp"

namespace {

using std::numbers::pi;
using Geometry = Story;

TEST_F(Geometry, SolidsHaveTheirClosedFormMeasures) {
    type(R"((make-assembly "/a" :origin 1,2,3 :normal 1,1,0)
            (make-box "/a/box" 200,100,150 0,0,0 :round 20)
            (make-box "/a/slot" 0,0,0 50,20,10 :round 10)
            (make-tube "/a/pipe" '(0,0,-5 0,-100,-5) :outer 20 :inner 16)
            (make-tube "/bend" '(0,0,0 100,0,100 200,0,0) :outer 20 :inner 16))");
    // Each rounded corner loses a square less a quarter circle, together (4 - pi) * 20² of the
    // base. The assembly's tilt changes no volume.
    EXPECT_NEAR(volume_of("/a/box"), (200 * 100 - (4 - pi) * 400) * 150, 0.01);
    // The rounds are half the width of 20, so they meet: a 30 by 20 rectangle between two half
    // circles of radius 10.
    EXPECT_NEAR(volume_of("/a/slot"), (30 * 20 + pi * 100) * 10, 0.01);
    // The tube's sizes are diameters, so its ring has the area pi * (10² - 8²) = pi * 36.
    EXPECT_NEAR(volume_of("/a/pipe"), pi * 36 * 100, 0.01);
    // Measured in the assembly's own axes, not the world's: the pipe's radius of 10 about x = 0, z
    // = -5 gives -10 and -15.
    EXPECT_THAT(box_of("/a"), IsBox({-10, -100, -15}, {200, 100, 150}));
    EXPECT_EQ(solids_of("/a"), 3);

    // The curve through the three points is z = 2x - x²/100; integrating sqrt(1 + slope²) as the
    // slope runs from 2 to -2 gives about 295.8.
    const double parabola_length = 100 * (std::sqrt(5) + std::asinh(2) / 2);
    EXPECT_NEAR(volume_of("/bend") / (pi * 36 * parabola_length), 1, 1e-3);
    EXPECT_EQ(solids_of("/bend"), 1);
}

TEST_F(Geometry, ATubeAlongASplineOfManySpansHasItsClosedFormVolume) {
    // Helices of radius 3 through 300 points, a turn of the given part of pi and 1 up from each to the next: the first
    // crashed the kernel's pipe, the second gave a crumpled solid. A spline through a few points of each turn runs a
    // little inside the helix, so it is shorter by up to 0.2%.
    const std::array<std::array<double, 3>, 2> cases{{{0.3, 5, 4}, {0.2, 4, 3}}};
    for (const auto& [turn, outer, inner] : cases) {
        type("(make-tube \"/coil\" (loop for i below 300 for angle = (* i " + std::to_string(turn) +
             " (float pi 1d0)) collect (standin::make-point (list (* 3 (cos angle)) (* 3 (sin angle)) i))) :outer " +
             std::to_string(outer) + " :inner " + std::to_string(inner) + ")");
        EXPECT_THAT(errors(), IsEmpty()) << turn;
        // 300 points leave 299 steps, each 3 * turn * pi around and 1 up.
        const double length = 299 * std::hypot(3 * turn * pi, 1);
        // The range 0.998 to 1 allows for the spline's shortfall against the helix.
        EXPECT_NEAR(volume_of("/coil") / (pi / 4 * (outer * outer - inner * inner) * length), 0.999, 1e-3) << turn;
        EXPECT_EQ(solids_of("/coil"), 1);
        type(R"((delete-object "/coil"))");
    }
}

TEST_F(Geometry, AbsurdFormsAreRefusedAndMakeNothing) {
    // For the first "bends tighter", the parabola through the points has a radius of 5 at its top,
    // less than the tube's 15.
    const std::pair<const char*, const char*> cases[] = {
        {R"((make-box "/x" 0,0,0 10,0,10))", "must differ"},
        {R"((make-box "/x" 0,0,0 1e300,1,1))", "within 100 km"},
        {R"((make-box "/x" 0,0,0 10,10,10 :round 6))", "radius"},
        {R"((make-box "/x" 0,0,0 10,10,10 :round -1))", "radius"},
        {R"((make-box "/x" 0,0,0 10,10,10 :radius 1))", ":radius"},
        {R"((make-box "/nowhere/x" 0,0,0 1,1,1))", "/nowhere"},
        {R"((make-box "x" 0,0,0 1,1,1))", "must begin"},
        {R"((make-assembly "/"))", "name"},
        {R"((make-assembly "/x" :normal 0,0,0))", "direction"},
        {R"((make-assembly "/x" :normal 1,0,0 :u-dir -2,0,0))", "parallel"},
        {R"((make-tube "/x" nil))", "two points"},
        {R"((make-tube "/x" '(0,0,0 0,0,0 9,0,0)))", "must differ"},
        {R"((make-tube "/x" '(0,0,0 9,0,0) :outer 5 :inner 5))", "inner diameter"},
        {R"((make-tube "/x" '(0,0,0 10,10,0 20,0,0) :outer 30))", "bends tighter"},
        {R"((make-tube "/x" '(0,0,0 100,0,0 30,0,0)))", "bends tighter"},
        {R"((make-tube "/x" '(0,0,0 1e7,2e7,0 3e7,0,1e7 5e7,1e7,0) :outer 0.002))", "proportions"},
        {R"((make-profile "/x" :polygon '(0,0 1,1 0,0)))", "three corners"},
        {R"((make-profile "/x" :centre 1,1))", "radius"},
        {R"((attach "/" "A" "key"))", "value"},
        {R"((info "/x"))", "/x"},
    };
    for (const auto& [form, reason] : cases) {
        type(form);
        EXPECT_THAT(errors(), ElementsAre(HasSubstr(reason))) << form;
    }
    // All the cases share one model, so anything a refused form left behind shows here.
    EXPECT_THAT(children_of("/"), IsEmpty());
}

TEST_F(Geometry, NormalsPointOutOfAMovedSolid) {
    type(R"((make-tube "/pipe" '(0,0,0 0,0,100) :outer 20 :inner 16))");
    // A quarter turn about the y direction through the pipe's middle lays it along x, from -50 to
    // 50 at z = 50.
    elan::position_pa(object_at("/pipe"), host::Rotation{{0, 0, 50}, {0, 1, 0}, pi / 2});
    // The last point is on the bore, 8 below the axis: out of the material there means towards the
    // axis, so up.
    const std::pair<host::gpnt3d, host::gpnt3d> cases[] = {
        {{-50, 9, 50}, {-1, 0, 0}}, {{50, 9, 50}, {1, 0, 0}}, {{0, -6, 58}, {0, -0.6, 0.8}}, {{0, 0, 42}, {0, 0, 1}}};
    for (const auto& [point, normal] : cases) {
        const host::Face face = face_at(point);
        // Starting one unit off the face along its normal, the projection must land back on the
        // point.
        const auto place = oli::sd_proj_pnt_on_face(face, point + normal, oli::Onto::face);
        EXPECT_THAT(oli::sd_inq_face_pnt(face, place.value()), FieldsAre(IsAt(point), IsAt(normal)));
    }

    const host::Face end = face_at({-50, 9, 50});
    EXPECT_THAT(std::get<k2::Plane>(oli::sd_inq_geo_props(end)).normal, IsAt({-1, 0, 0}));
    EXPECT_THAT(elan::get_vol_prop(end), FieldsAre(DoubleNear(pi * 36, 1e-6), IsAt({-50, 0, 50})));
    // A cylinder's axis may run either way; the radius of 8 shows that this is the bore.
    EXPECT_THAT(std::get<k2::Cylinder>(oli::sd_inq_geo_props(face_at({0, 0, 42}))),
                FieldsAre(_, AnyOf(IsAt({1, 0, 0}), IsAt({-1, 0, 0})), DoubleEq(8)));
}

TEST_F(Geometry, AFaceHoldsItsOutlineButNotItsHole) {
    type(R"((make-tube "/pipe" '(0,0,0 0,0,100) :outer 20 :inner 16))");
    const host::Face end = face_at({9, 0, 0});
    for (const auto& [radius, inside] :
         {std::pair{0.0, false}, {7.999, false}, {8, true}, {10, true}, {10.001, false}}) {
        const host::gpnt3d point{0.6 * radius, 0.8 * radius, 0};
        EXPECT_EQ(oli::sd_proj_pnt_on_face(end, point, oli::Onto::face).has_value(), inside) << radius;
        EXPECT_TRUE(oli::sd_proj_pnt_on_face(end, point, oli::Onto::surface));
        // Both radii that count as inside, 8 and 10, are edges of the ring, where the end meets a
        // wall: hence two faces.
        EXPECT_THAT(oli::get_selection(oli::FacesAt{point}), SizeIs(inside ? 2 : 0)) << radius;
    }
}

TEST_F(Geometry, AFaceBelongsToOneInstanceAndEndsWithItsShape) {
    type(R"((make-assembly "/a") (make-box "/a/box" 0,0,0 10,10,10))");
    elan_ui::create_multiple_pa(object_at("/a"), {}, host::Translation{{100, 0, 0}});
    const host::Face top = face_at({5, 5, 10});
    EXPECT_EQ(face_at({1, 2, 10}), top);
    // The copy's face is measured where the copy stands, 100 along x.
    EXPECT_THAT(elan::get_vol_prop(face_at({105, 5, 10})).centroid, IsAt({105, 5, 10}));

    // Emptying the part's shape must make the face still held throw, not measure something stale.
    standin::set_shape(host().model, object_at("/a/box"), {});
    EXPECT_THROW(elan::get_vol_prop(top), host::Error);
}

TEST_F(Geometry, AWorkplaneMeasuresPointsOfItsOwnPlane) {
    type(R"((make-profile "/w" :centre 1,2 :radius 3 :origin 10,0,0 :normal 1,0,0 :u-dir 0,0,1))");
    EXPECT_EQ(evaluate(R"((getf (info "/w") :circles))"), evaluate("'((1.0 2.0 3.0))"));
    // With the normal along x and u along z, v is their cross product, -y, so y = 3 reads as -3.
    EXPECT_THAT(elan::measure_pt_2d({10, 3, 4}), FieldsAre(DoubleEq(4), DoubleEq(-3)));
    EXPECT_THROW(elan::measure_pt_2d({10.001, 3, 4}), host::Error);

    elan::delete_3d(oli::sd_inq_curr_wp().value());
    EXPECT_FALSE(oli::sd_inq_curr_wp());
}

}  // namespace
