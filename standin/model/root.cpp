/*
 * Answers the host's model calls for a model in which the root, handle 1, is the one object.
 * Lookups and queries give that root, nothing or an empty list, so callers can walk the model
 * without a special case. Calls that need a face, a workplane or an object to move, and the
 * loading of a package, throw through no_model.
 */
#include "host/coordinate_systems.hpp"
#include "host/error.hpp"
#include "host/faces.hpp"
#include "host/feedback.hpp"
#include "host/modelling.hpp"
#include "host/objects.hpp"
#include "host/selection.hpp"
#include "host/workplanes.hpp"

// A model that holds nothing but its root.
namespace {
// As it never returns, functions with a result can end in this call without a return statement.
[[noreturn]] void no_model() {
    throw host::Error{"The model holds only its root."};
}
}  // namespace

std::optional<host::Object> oli::sd_pathname_to_obj(std::string_view path) {
    return path == "/" ? std::optional{host::Object{1}} : std::nullopt;
}
std::optional<host::Workplane> oli::sd_pathname_to_wp(std::string_view /*path*/) {
    return std::nullopt;
}
std::optional<host::Workplane> oli::sd_inq_curr_wp() {
    return std::nullopt;
}
std::string oli::sd_inq_obj_pathname(host::Object /*object*/) {
    return "/";
}
std::string oli::sd_inq_obj_pathname(host::Workplane /*workplane*/) {
    no_model();
}
std::vector<host::Object> oli::sd_inq_obj_children(host::Object /*object*/) {
    return {};
}
bool oli::sd_inq_part_p(host::Object /*object*/) {
    return false;
}
bool oli::sd_inq_assembly_p(host::Object /*object*/) {
    return true;
}
std::vector<host::Face> oli::get_selection(const FacesAt& /*query*/) {
    return {};
}
k2::Surface oli::sd_inq_geo_props(host::Face /*face*/) {
    no_model();
}
// Each arrow gets the same handle, as none is kept and sd_end_feedback looks nothing up.
host::Feedback oli::sd_start_direction_feedback(const DirectionFeedback& /*arrow*/) {
    return {1};
}
void oli::sd_end_feedback(host::Feedback /*feedback*/) {}
void elan::position_pa(host::Object /*object*/, const host::Motion& /*motion*/) {
    no_model();
}
void elan::current_wp(host::Workplane /*workplane*/) {
    no_model();
}
void frame2_ui::load_package(std::string_view /*path*/) {
    no_model();
}
