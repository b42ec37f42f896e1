/*
 * Makes blocks and tubes with the kernel, after refusing sizes near its tolerances. A block is a
 * plain box or, with a radius, a bottom face with rounded corners that is drawn up along z. A tube
 * is a ring-shaped face set at the start of a spine and swept along it, after which its volume is
 * compared with the expected one. Dimensions are checked before the kernel is called, and a
 * refusal is thrown as host::Error.
 */
#include "standin/geometry/solids.hpp"

#include <algorithm>
#include <array>
#include <numbers>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "standin/geometry/kernel.hpp"
#include "standin/geometry/sweep.hpp"

namespace standin::geometry {
namespace {

/// Well above the kernel's tolerances, near which it builds nonsense without a word.
constexpr double smallest_size = 1e-3;

/// The outline of the box's bottom, anticlockwise.
TopoDS_Wire rounded_rectangle(const host::Box& box, double radius) {
    const gpnt3d low = box.min + gpnt3d{radius, radius, 0};
    const gpnt3d high{box.max.x - radius, box.max.y - radius, box.min.z};
    const std::array<gpnt3d, 4> centres{{{high.x, low.y, low.z}, high, {low.x, high.y, low.z}, low}};
    const std::array<gpnt3d, 4> outwards{{{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}};
    BRepBuilderAPI_MakeWire outline;
    for (std::size_t side = 0; side < 4; ++side) {
        const gpnt3d offset = outwards[side] * radius;
        // Each straight side ends where its arc starts, and the arc ends where the next side
        // starts, as the wire needs. For a 10 by 6 box at the origin with radius 3, the first side
        // runs from (3, 0) to (7, 0) and its arc on to (10, 3).
        const gp_Pnt from = to_kernel(centres[(side + 3) % 4] + offset);
        const gp_Pnt to = to_kernel(centres[side] + offset);
        // In that box the second side would start and end at (10, 3). It is left out, since the
        // kernel makes no edge between coincident points.
        if (!from.IsEqual(to, host::resolution)) outline.Add(BRepBuilderAPI_MakeEdge{from, to}.Edge());
        const gp_Circ corner{kernel_axes(Transform::onto(centres[side], {0, 0, 1}, outwards[side])), radius};
        outline.Add(BRepBuilderAPI_MakeEdge{corner, 0, std::numbers::pi / 2}.Edge());
    }
    return outline.Wire();
}

Shape ring(const Transform& frame, double outer_radius, double inner_radius) {
    return in_kernel("The tube's section cannot be made.", [&] {
        const gp_Ax2 axes = kernel_axes(frame);
        const auto circle = [&](double radius) -> TopoDS_Wire {
            return BRepBuilderAPI_MakeWire{BRepBuilderAPI_MakeEdge{gp_Circ{axes, radius}}.Edge()};
        };
        BRepBuilderAPI_MakeFace face{gp_Pln{axes}, circle(outer_radius)};
        // The hole's boundary must run against the outer one, so that the face lies between the
        // circles.
        if (inner_radius > 0) face.Add(TopoDS::Wire(circle(inner_radius).Reversed()));
        return from_kernel(face.Face());
    });
}

}  // namespace

Shape block(gpnt3d corner, gpnt3d opposite, double radius) {
    // Merging two boxes of one point each sorts the coordinates, so any two opposite corners will
    // do.
    const host::Box box = host::merged({checked(corner), corner}, {checked(opposite), opposite});
    const gpnt3d size = box.max - box.min;
    if (std::min({size.x, size.y, size.z}) < smallest_size) {
        throw host::Error{"The corners of a block must differ in x, y and z."};
    }
    if (checked(radius) != 0 && (radius < smallest_size || 2 * radius > std::min(size.x, size.y))) {
        throw host::Error{"The radius must lie between zero and half the block's width."};
    }
    return in_kernel("The block cannot be made.", [&] {
        if (radius == 0) return from_kernel(BRepPrimAPI_MakeBox{to_kernel(box.min), to_kernel(box.max)}.Solid());
        const TopoDS_Face bottom = BRepBuilderAPI_MakeFace{rounded_rectangle(box, radius), /*OnlyPlane=*/true};
        return from_kernel(BRepPrimAPI_MakePrism{bottom, gp_Vec{0, 0, size.z}}.Shape());
    });
}

Shape tube(const std::vector<gpnt3d>& points, double outer_diameter, double inner_diameter) {
    if (checked(outer_diameter) < smallest_size) throw host::Error{"The outer diameter must be above zero."};
    if (checked(inner_diameter) != 0 &&
        (inner_diameter < smallest_size || outer_diameter - inner_diameter < smallest_size)) {
        throw host::Error{"The inner diameter must lie between zero and the outer one."};
    }
    const auto too_close = [](gpnt3d a, gpnt3d b) { return oli::sd_vec_length(a - b) < smallest_size; };
    if (std::ranges::adjacent_find(points, too_close) != points.end()) {
        throw host::Error{"Successive points of a path must differ."};
    }
    const Shape spine = spline(points);
    Shape solid = sweep(ring(spine_start(spine), outer_diameter / 2, inner_diameter / 2), spine);

    // For extreme proportions the kernel makes a crumpled solid and calls it valid.
    const double section = std::numbers::pi / 4 * (outer_diameter * outer_diameter - inner_diameter * inner_diameter);
    // A section centred on the spine sweeps its area times the spine's length, in bends too.
    // Diameters of 10 and 8 give a section of about 28.27, so a spine of 100 should give about
    // 2827.
    if (!oli::sd_num_equal_p(volume(solid) / (section * spine_length(spine)), 1, 0.01)) {
        throw host::Error{"A tube of these proportions cannot be made."};
    }
    return solid;
}

}  // namespace standin::geometry
