/*
 * Builds the coil's model: the faces are put in order, one turn is computed from them, and the
 * turn is drawn as a wire, swept into a pipe and copied up the climb. `link_of` adds to each face
 * the edges and the inner point that `face_chain` needs. The new parts belong to an assembly that
 * stays temporary until the last step has succeeded.
 */
#include "heat_exchanger/pipe_around_box/coil.hpp"

#include <algorithm>

#include "heat_exchanger/module/refusal.hpp"
#include "host/checkpoints.hpp"
#include "host/faces.hpp"
#include "host/objects.hpp"
#include "host/profiles.hpp"
#include "host/selection.hpp"
#include "host/solids.hpp"
#include "host/temporary.hpp"
#include "host/wires.hpp"
#include "host/workplanes.hpp"

namespace orv_cv {
namespace {

Link link_of(const FaceRecord& record) {
    return {record, oli::get_selection(oli::EdgesByFace{record.face, oli::EdgeType::line}),
            oli::sd_get_pnt_on_face(record.face)};
}

std::vector<Link> links_of(const std::vector<FaceRecord>& records) {
    std::vector<Link> links(records.size());
    std::ranges::transform(records, links.begin(), link_of);
    return links;
}

// Each leg gives a straight up to the first point of its arc, and then a spline through the arc's
// points.
host::Object draw_path(const std::vector<Leg>& legs, host::Object our_assy) {
    const host::Object wirepart = elan_ui::create_part({.owner = our_assy});
    for (const Leg& leg : legs) links_ui::create_straight(wirepart, leg.start, leg.arc.front());
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const Leg& leg = legs[i];
        // The spline ends in the direction of the next leg. With four legs, the last one (i = 3)
        // takes leg 0, so the turn ends in the direction in which it began.
        const Leg& next = legs[(i + 1) % legs.size()];
        links_ui::create_bspline(wirepart, {{leg.arc.begin(), leg.arc.end()}, {leg.tangent()}, {next.tangent()}});
    }
    return wirepart;
}

host::Object make_sweep(const Leg& first, double piperad, host::Object wirepart, host::Object our_assy) {
    // The section stands square to the path at its first point, and the circle at (0, 0) is
    // therefore centred on the path. Only the sweep needs this workplane.
    const host::Temporary profile{elan_ui::create_workplane({.origin = first.start, .normal = first.tangent()})};
    ppg_ui::circle(*profile, {0, 0}, piperad);
    const host::Object pipepart = elan_ui::create_part({.owner = our_assy});
    host::general_sweep({.blank_part = pipepart, .wp = *profile, .spine = wirepart});
    return pipepart;
}

/// Draws the pipe's end out to where the next turn starts.
void close_turn(host::Object pipepart, const Turn& turn) {
    if (turn.gap == 0) return;
    const std::vector<host::Face> ends = oli::get_selection(oli::FacesInPart{pipepart, oli::FaceType::plane});
    // The pipe's two end caps should be its only planes. With any other number it would be unclear
    // which face to move.
    if (ends.size() != 2) throw Refused{"Cannot find the ends of the pipe !"};
    // The cap to move is the one nearer to the last point of the last arc, where the path ends.
    const auto distance = [&](host::Face face) { return elan::measure_dist(turn.legs.back().arc.back(), face); };
    qualifiers::offset(std::ranges::min(ends, {}, distance), turn.gap);
}

// The pipe itself is the first turn, so five turns need four copies.
void add_turns(host::Object pipepart, const Winding& winding) {
    const std::vector<host::Object> copies = elan::create_multiple_pa_array(
        {.source = pipepart, .count = winding.turns - 1, .direction = winding.climbdir, .offset = winding.pitch});
    elan::unite_3d(pipepart, copies);
    oli::sd_set_model_checkpoint();
}

}  // namespace

void go_around_rectangle(const RoundedBox& box, const CoilStart& start, const Winding& winding) {
    const Link first = link_of(start.startface);
    const auto chain = face_chain(first, links_of(box.sides), links_of(box.blends), start.drag);
    // Without a chain, nothing has been created yet, and the call ends without a message.
    if (!chain) return;
    const Turn turn = turn_around(*chain, start.startpnt, winding);

    const host::Object root = oli::sd_pathname_to_obj("/").value();
    host::Temporary our_assy{elan_ui::create_assembly({.name = oli::sd_gen_obj_basename(root, "Pipe_wrap_")})};
    const host::Object wirepart = draw_path(turn.legs, *our_assy);
    const host::Object pipepart = make_sweep(turn.legs.front(), winding.piperad, wirepart, *our_assy);
    // Must come before the copying: the copies then have the lengthened end too, and the pipe
    // still has just two caps to choose from.
    close_turn(pipepart, turn);
    if (winding.turns != 1) add_turns(pipepart, winding);
    our_assy.keep();
}

}  // namespace orv_cv
