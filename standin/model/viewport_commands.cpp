/*
 * Carries out the viewport calls of the host's interface on the Viewports service, which holds the
 * state between calls. A call finds its viewport by name or takes the current one, then changes
 * its state, placement, view or draw list. Fitting only writes a box into the view, and changing
 * the draw list is left to Viewport itself.
 */
#include "host/viewports.hpp"
#include "standin/model/viewports.hpp"

using namespace standin;

namespace {

// Joins the boxes of the parts among the leaves, each moved by its leaf's placement so that they
// share one space. Leaves that are no part, such as workplanes, and shapes without a box add
// nothing.
void fit(Viewport& viewport, const std::vector<Occurrence>& leaves) {
    std::optional<host::Box> all;
    for (const Occurrence& leaf : leaves) {
        const auto* part = leaf.body_if<PartBody>();
        if (const auto box = part ? geometry::loose_box(part->shape) : std::nullopt) {
            geometry::extend(all, leaf.placement(*box));
        }
    }
    // With nothing to fit to, the view keeps the box it had.
    if (all) viewport.view.fitted = all;
}

}  // namespace

namespace oli {

std::string sd_inq_current_vp() {
    return Viewports::get().current().name;
}

std::vector<std::string> sd_inq_vp_names() {
    std::vector<std::string> names;
    for (const Viewport& viewport : Viewports::get().all()) names.push_back(viewport.name);
    return names;
}

// Uses find and not at, so an unknown name is an answer here and not an error.
bool sd_inq_vp_exists_p(std::string_view viewport) {
    return Viewports::get().find(viewport) != nullptr;
}

bool sd_inq_vp_maximized_p(std::string_view viewport) {
    return Viewports::get().at(viewport).state == Viewport::State::maximized;
}

WindowPlacement sd_get_window_placement(std::string_view viewport) {
    return Viewports::get().at(viewport).placement;
}

void sd_set_current_vp(std::string_view viewport) {
    Viewports::get().make_current(viewport);
}

void sd_maximize_vp(std::string_view viewport) {
    Viewports::get().make_current(viewport).state = Viewport::State::maximized;
}

// Unlike maximizing and restoring, this does not make the viewport the current one.
void sd_iconify_vp(std::string_view viewport) {
    Viewports::get().at(viewport).state = Viewport::State::iconified;
}

void sd_restore_vp(std::string_view viewport) {
    Viewports::get().make_current(viewport).state = Viewport::State::normal;
}

// The new placement also ends a maximized or iconified state, but the current viewport stays the
// same.
void sd_resize_vp(std::string_view viewport, const WindowPlacement& placement) {
    const Command command{"sd_resize_vp"};
    Viewport& resized = Viewports::get().at(viewport);
    resized.placement = placement;
    resized.state = Viewport::State::normal;
}

}  // namespace oli

namespace frame2_ui {

// A name that is taken throws in add, before any state is set. The new viewport is also the
// current one afterwards.
void create_vp(const NewViewport& viewport) {
    const Command command{"create_vp"};
    Viewports::get().add(viewport.name).state =
        viewport.maximized ? Viewport::State::maximized : Viewport::State::normal;
}

void delete_vp(std::string_view viewport) {
    const Command command{"delete_vp"};
    Viewports::get().remove(viewport);
}

void fit_vp(std::string_view viewport) {
    const Command command{"fit_vp"};
    Viewport& fitted = Viewports::get().at(viewport);
    // A viewport that draws nothing has no box, and its view then stays as it was.
    if (const auto box = fitted.drawn_box()) fitted.view.fitted = box;
}

}  // namespace frame2_ui

namespace elan_ui {

void add_to_vp_drawlist(std::string_view viewport, host::Object object) {
    const Command command{"add_to_vp_drawlist"};
    Viewports::get().at(viewport).set_drawn(object, true);
}

void remove_from_vp_drawlist(std::string_view viewport, host::Object object) {
    const Command command{"remove_from_vp_drawlist"};
    Viewports::get().at(viewport).set_drawn(object, false);
}

void set_vp_drawlist(std::string_view viewport, host::Object object) {
    const Command command{"set_vp_drawlist"};
    Viewport& changed = Viewports::get().at(viewport);
    // The fit takes the object's own leaves and not the draw list, so it can come before the list
    // changes.
    fit(changed, Model::get().leaves(Model::get().at(object)));
    // Clearing must come before set_drawn, since it drops the exceptions that set_drawn makes.
    changed.clear();
    changed.set_drawn(object, true);
}

}  // namespace elan_ui

namespace ui {

void uic_set_vp_dir(host::gpnt3d direction) {
    const Command command{"uic_set_vp_dir"};
    Viewports::get().current().view.direction = geometry::unit(direction);
}

void uic_store_vp_view() {
    const Command command{"uic_store_vp_view"};
    Viewport& viewport = Viewports::get().current();
    viewport.stored_view = viewport.view;
}

void uic_recall_vp_view() {
    const Command command{"uic_recall_vp_view"};
    Viewport& viewport = Viewports::get().current();
    // Without a stored view the current one stays. The stored view is kept, so it can be recalled
    // again.
    viewport.view = viewport.stored_view.value_or(viewport.view);
}

}  // namespace ui
