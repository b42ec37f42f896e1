/*
 * Creates workplanes, keeps track of the current one and answers questions about them. A workplane
 * is a model object with a WorkplaneBody, and its placement is its frame. The current one is kept
 * in the document by handle, so each reader has to go through sd_inq_curr_wp, which checks that
 * the object is still there.
 */
#include "host/workplanes.hpp"

#include "standin/model/edits.hpp"
#include "standin/model/settings.hpp"

using namespace standin;

namespace elan_ui {

host::Workplane create_workplane(const NewWorkplane& workplane) {
    return Model::command("create_workplane", [&](Model& model) {
        const Transform frame = Transform::onto(workplane.origin, workplane.normal, workplane.u_dir);
        return host::Workplane{add_object(model, {}, {WorkplaneBody{}}, frame).id};
    });
}

// The stand-in's pictures show no borders, so there is only the workplane to check.
void wp_prop(host::Workplane workplane, host::gpnt2d /*min_size_p1*/, host::gpnt2d /*min_size_p2*/) {
    const Command command{"wp_prop"};
    // Called only for its check that the object has the body of a workplane; the result is not
    // needed.
    Model::get().at(as_object(workplane)).body<WorkplaneBody>();
}

}  // namespace elan_ui

namespace elan {

void current_wp(host::Workplane workplane) {
    Model::command("current_wp", [&](Model& model) {
        // The check comes before the draft is touched, so an object of another kind does not
        // become the current workplane.
        model.at(as_object(workplane)).body<WorkplaneBody>();
        model.draft().current_workplane = workplane;
    });
}

host::gpnt2d measure_pt_2d(host::gpnt3d point) {
    const Command command{"measure_pt_2d"};
    const auto workplane = oli::sd_inq_curr_wp();
    if (!workplane) throw host::Error{"There is no current workplane."};
    // In the workplane's own space z is the distance from the plane, and x and y are the answer.
    // For a workplane at (0, 0, 5) with axes parallel to the global ones, the point (2, 3, 5)
    // becomes (2, 3, 0) and gives (2, 3).
    const host::gpnt3d local = Model::get().at(as_object(*workplane)).placement.to_local(point);
    if (!oli::sd_num_equal_p(local.z, 0)) throw host::Error{"The point does not lie in the current workplane."};
    return {local.x, local.y};
}

}  // namespace elan

namespace oli {

std::optional<host::Workplane> sd_inq_curr_wp() {
    const std::optional<host::Workplane> workplane = Model::get().document().current_workplane;
    // The document may still name a workplane that has left the model, which counts as having
    // none.
    return workplane && Model::get().find(as_object(*workplane)) ? workplane : std::nullopt;
}

std::optional<host::Workplane> sd_pathname_to_wp(std::string_view path) {
    const auto found = Model::get().find(path);
    // A path to an object of another kind gives nothing, just as an unknown path does.
    if (!found || !found->body_if<WorkplaneBody>()) return std::nullopt;
    return host::Workplane{found->handle.id};
}

std::string sd_inq_obj_pathname(host::Workplane workplane) {
    return Model::get().at(as_object(workplane)).path();
}

host::Frame sd_inq_wp_frame(host::Workplane workplane) {
    return Model::get().at(as_object(workplane)).placement.frame();
}

}  // namespace oli

namespace ppg_ui {

void geometry_mode(GeometryMode mode) {
    const Command command{"geometry_mode"};
    // The mode goes to the settings and not into the document, so no model command is needed.
    ModelSettings::get().geometry_mode = mode;
}

}  // namespace ppg_ui
