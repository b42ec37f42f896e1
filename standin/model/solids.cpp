/*
 * Adds material to parts by extruding, sweeping, uniting and offsetting, and makes arrays of
 * copies. Each operation runs inside Model::command, looks its objects up there and checks its
 * input. New geometry is first brought into the space of the part that receives it; add_material
 * then joins it to the part's shape and stores the result under the same handle. An array joins
 * nothing and adds new objects instead.
 */
#include "host/solids.hpp"

#include <cmath>

#include "standin/geometry/faces.hpp"
#include "standin/geometry/joining.hpp"
#include "standin/geometry/regions.hpp"
#include "standin/geometry/sweep.hpp"
#include "standin/model/edits.hpp"
#include "standin/model/elements.hpp"
#include "standin/model/profiles.hpp"
#include "standin/system/system.hpp"
#include "standin/system/text.hpp"

using namespace standin;

namespace {

using geometry::Shape;

// At major version 18 general_sweep_add runs and general_sweep_dia is refused; from 19 on it is
// the other way round.
constexpr int first_release_with_dia = 19;
constexpr int most_copies = 10'000;

/// A shape of one object in the space of another.
Shape seen_from(const Occurrence& target, const Occurrence& source, const Shape& shape) {
    // Goes out of the source's space and then into the target's. With placements shifted along x
    // by 15 and 10, a point at 2 in the source goes to 17 and then to 7 in the target.
    return geometry::moved(shape, target.placement.inverse() * source.placement);
}

// The faces may be several regions, which extrude accepts and run_sweep refuses. A profile without
// any region throws here, so callers need not test for an empty shape.
Shape section_for(const Occurrence& part, const Occurrence& workplane) {
    const Shape faces = geometry::regions(profile_curves(workplane));
    if (faces.empty()) throw host::Error{"The workplane " + workplane.quoted_path() + " holds no closed profile."};
    return seen_from(part, workplane, faces);
}

// An edge gives itself alone as the path, while the overload for a wire part gives that part's
// whole shape. The visit in run_sweep picks between them by the kind of handle.
Shape spine_for(const Occurrence& part, host::Edge edge) {
    const auto [owner, shape, index] = Elements::get().at(edge);
    return seen_from(part, owner, geometry::edge_alone(shape, index));
}

Shape spine_for(const Occurrence& part, host::Object wire_part) {
    const Occurrence owner = Model::get().at(wire_part);
    return seen_from(part, owner, owner.body<PartBody>().shape);
}

// The pieces must already lie in the part's own space, since nothing is moved here.
void add_material(Model& model, const Occurrence& part, std::vector<Shape> pieces) {
    pieces.insert(pieces.begin(), part.body<PartBody>().shape);
    set_shape(model, part.handle, geometry::joined(std::move(pieces)));
}

void run_sweep(const std::string& command, bool in_this_release, const host::Sweep& sweep) {
    Model::command(command, [&](Model& model) {
        if (!in_this_release) throw host::Error{"This release has no command " + command + "."};
        const Occurrence part = model.at(sweep.blank_part);
        const Shape section = section_for(part, model.at(as_object(sweep.wp)));
        if (geometry::face_count(section) > 1) throw host::Error{"Only a profile of one region can be swept."};
        const Shape spine = std::visit([&](auto handle) { return spine_for(part, handle); }, sweep.spine);
        add_material(model, part, {geometry::sweep(section, spine)});
    });
}

// Zero, negative lengths and those below the resolution are refused, so a prism has a thickness
// and goes along the given direction, not against it.
double positive(double distance) {
    if (geometry::checked(distance) < host::resolution) throw host::Error{"The distance must be above zero."};
    return distance;
}

int copies_in(const elan::PartArray& array) {
    // The last test refuses 2.5, whose floor is 2, and also NaN, which passes both range tests but
    // is unequal to itself. The cast below is therefore exact.
    if (array.count < 1 || array.count > most_copies || array.count != std::floor(array.count)) {
        throw host::Error{"An array cannot have " + shown(array.count) +
                          " copies: their number must be a whole one from 1 to " + std::to_string(most_copies) + "."};
    }
    if (oli::sd_num_equal_p(array.offset, 0)) throw host::Error{"The copies of an array need an offset."};
    return static_cast<int>(array.count);
}

}  // namespace

namespace elan_ui {

void general_sweep_add(const host::Sweep& sweep) {
    run_sweep("general_sweep_add", System::get().major_version < first_release_with_dia, sweep);
}

void general_sweep_dia(const host::Sweep& sweep) {
    run_sweep("general_sweep_dia", System::get().major_version >= first_release_with_dia, sweep);
}

}  // namespace elan_ui

namespace elan {

void extrude(host::Object part, host::Workplane workplane, double distance) {
    Model::command("extrude", [&](Model& model) {
        const Occurrence blank = model.at(part);
        const Occurrence plane = model.at(as_object(workplane));
        // The plane's z axis has to be turned into the blank's space, because section_for gives
        // the profile there too.
        const host::gpnt3d along = blank.placement.inverse().turn(plane.placement.z) * positive(distance);
        add_material(model, blank, {geometry::prism(section_for(blank, plane), along)});
    });
}

std::vector<host::Object> create_multiple_pa_array(const PartArray& array) {
    return Model::command("create_multiple_pa_array", [&](Model& model) {
        const int count = copies_in(array);
        const Occurrence source = model.at(array.source);
        const PartBody& body = source.body<PartBody>();
        const host::gpnt3d step = geometry::unit(array.direction) * array.offset;
        std::vector<host::Object> copies;
        // Starts at 1 because the source itself stands at place 0: a count of 3 with an offset of
        // 5 puts copies at 5, 10 and 15. Multiplying the step each time keeps rounding errors from
        // adding up.
        for (int i = 1; i <= count; ++i) {
            // The shift stands on the left, so it goes along the axes outside the source, however
            // the source is turned.
            const Transform placement = Transform{geometry::checked(step * i)} * source.placement;
            copies.push_back(add_object(model, {source.owner}, {body, source.contents->attributes}, placement));
        }
        return copies;
    });
}

void unite_3d(host::Object blank, const std::vector<host::Object>& tools) {
    Model::command("unite_3d", [&](Model& model) {
        const Occurrence part = model.at(blank);
        std::vector<Shape> pieces;
        for (const host::Object tool : tools) {
            const Occurrence piece = model.at(tool);
            // A copy of each piece's geometry would cost a tenth of a coil, and the join builds a new solid anyway.
            pieces.push_back(
                geometry::placed(piece.body<PartBody>().shape, part.placement.inverse() * piece.placement));
            // The tool goes once its shape is among the pieces, so that its material is not left
            // in the model twice.
            remove_object(model, tool);
        }
        add_material(model, part, std::move(pieces));
    });
}

}  // namespace elan

void qualifiers::offset(host::Face face, double distance) {
    Model::command("offset", [&](Model& model) {
        const auto [part, shape, index] = Elements::get().at(face);
        const k2::Surface surface = geometry::surface(shape, index);
        const auto* plane = std::get_if<k2::Plane>(&surface);
        if (!plane) throw host::Error{"Only a planar face can be offset."};
        // Face and normal come from the part's own shape, so no change of space is needed. The
        // prism rises straight from the face, even where neighbouring faces slant.
        const Shape piece = geometry::prism(geometry::face_alone(shape, index), plane->normal * positive(distance));
        add_material(model, part, {piece});
    });
}
