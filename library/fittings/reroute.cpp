/*
 * Builds a new hose between two given ends and then deletes the old one. replace makes the part
 * beside the old hose, has sweep_into fill it, and writes the attributes that hose.cpp will read
 * at the next move. The old part goes last, and the pieces made on the way are held as Temporary,
 * so a failure before that point leaves the old hose in the model.
 */
#include "library/fittings/reroute.hpp"

#include <cmath>

#include "host/attributes.hpp"
#include "host/colors.hpp"
#include "host/faces.hpp"
#include "host/functions.hpp"
#include "host/globals.hpp"
#include "host/objects.hpp"
#include "host/profiles.hpp"
#include "host/selection.hpp"
#include "host/solids.hpp"
#include "host/temporary.hpp"
#include "host/workplanes.hpp"

namespace orv_cv {
namespace {

using host::Object;
using host::Temporary;

constexpr host::Global<std::string> flexpipe_name{"flexpipe_name"};

void sweep_into(Object part, const Hose& hose, const HoseEnds& ends) {
    Temporary wire{elan_ui::create_part()};
    // The port's tangent points into the hose and the kept end's out of it, so both run along the
    // curve from its first point to its second.
    const host::Edge spine =
        links_ui::create_bspline(*wire, {{ends.port.point, ends.kept.point}, ends.port.tangent, ends.kept.tangent});
    Temporary section{elan_ui::create_workplane({.origin = ends.port.point, .normal = ends.port.tangent.direction})};
    // The attributes hold diameters and the circles take radii: 20 and 16 give circles of 10 and
    // 8. A bore of 0 is left out, and the hose is swept solid.
    ppg_ui::circle(*section, {}, hose.dia_o / 2);
    if (hose.may_be_hollow() && *hose.dia_i > 0) ppg_ui::circle(*section, {}, *hose.dia_i / 2);
    host::general_sweep({.blank_part = part, .wp = *section, .spine = spine});
    wire.remove();
    section.remove();
}

void attach_tangent_lengths(Object part, const HoseEnds& ends) {
    std::vector<host::Face> faces = oli::get_selection(oli::FacesInPart{part, oli::FaceType::plane});
    // Without exactly two planar faces no lengths are written, and get_tang_dir falls back to 1
    // the next time.
    if (faces.size() != 2) return;
    // Both faces of a U-shaped hose lie in the start plane, so only their places tell them apart.
    const auto from_port = [&](host::Face face) {
        return oli::sd_vec_length(elan::get_vol_prop(face).centroid - ends.port.point);
    };
    if (from_port(faces[1]) < from_port(faces[0])) std::swap(faces[0], faces[1]);
    oli::sd_attach_item_attribute(faces[0], tangent_attribute, {{"TLEN1", ends.port.tangent.length}});
    oli::sd_attach_item_attribute(faces[1], tangent_attribute, {{"TLEN2", ends.kept.tangent.length}});
}

Object replace(const Hose& hose, const HoseEnds& ends) {
    const Object owner = oli::sd_inq_parent_obj(hose.part).value();
    Temporary part{elan_ui::create_part({owner, oli::sd_gen_obj_basename(owner, flexpipe_name.value())})};
    sweep_into(*part, hose, ends);
    attach_tangent_lengths(*part, ends);
    if (hose.usecolor) elan_ui::set_part_base_color(*part, *hose.usecolor);
    host::AttributeValues diameters{{"DO", hose.dia_o}};
    // Written only if the old hose had it, so may_be_hollow answers the same for the new one.
    if (hose.dia_i) diameters["DI"] = *hose.dia_i;
    oli::sd_attach_item_attribute(*part, pipe_attribute, diameters, host::Attachment::contents);
    elan::delete_3d(hose.part);
    return part.keep();
}

}  // namespace

std::optional<Object> move_hose(const Hose& hose, const HoseEnds& ends) {
    const std::optional<host::Workplane> previous = oli::sd_inq_curr_wp();
    const std::optional<Object> rebuilt = host::guarded([&] { return replace(hose, ends); });
    // sweep_into creates a workplane of its own, so the earlier one is made current again whether
    // or not the hose was rebuilt. Its separate guard keeps a failure here from losing the new
    // part.
    host::guarded([&] { host::call_function("orv_make_current_wp", {previous}); });
    return rebuilt;
}

}  // namespace orv_cv
