/*
 * Moves the placed object between the user's viewports and the preview, and lets the user's
 * viewport be found again afterwards. show_in_preview first takes the object out of the other
 * drawlists, then reuses the preview or creates it, and gives the object back if neither works.
 * Host calls that may fail run in host::guarded, whose result decides how to go on.
 * remember_users_viewport and restore_users_viewport share two host globals, so remembering has to
 * come first.
 */
#include "library/placement/preview.hpp"

#include "host/guarded_call.hpp"
#include "host/system.hpp"
#include "library/common/globals.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<bool> maxedwp{"*maxedwp*"};

/// Each step is its own, so that one that fails leaves the others done. Answers whether the object is drawn in it.
bool create_preview(host::Object object, const PreviewSetUp& set_up) {
    // Read before create_vp, while the current viewport is still the user's; users_placement is
    // applied to this name at the end.
    const std::string users_viewport = oli::sd_inq_current_vp();
    if (!host::guarded([&] { frame2_ui::create_vp({.name = preview_viewport, .maximized = set_up.maximized}); }))
        return false;
    // Only this result is answered: without the resize, the direction or the fit the object can
    // still be seen.
    const bool drawn = host::guarded([&] { elan_ui::add_to_vp_drawlist(preview_viewport, object); });
    host::guarded([] {
        oli::sd_resize_vp(preview_viewport,
                          {global::cx_preview_vport_ori_x.value(), global::cx_preview_vport_ori_y.value(),
                           global::cx_preview_vport_len.value(), global::cx_preview_vport_wid.value()});
    });
    if (set_up.view_direction) host::guarded([&] { ui::uic_set_vp_dir(*set_up.view_direction); });
    // Comes after the size and the direction, since what fits depends on both.
    host::guarded([] { frame2_ui::fit_vp(preview_viewport); });
    if (set_up.users_placement) host::guarded([&] { oli::sd_resize_vp(users_viewport, *set_up.users_placement); });
    return drawn;
}

}  // namespace

std::vector<std::string> viewports_except(const std::string& viewport) {
    std::vector<std::string> others = oli::sd_inq_vp_names();
    // A name that is not in the list removes nothing, so this also works before the preview
    // exists.
    std::erase(others, viewport);
    return others;
}

void show_in_preview(host::Object object, const PreviewSetUp& set_up) {
    std::vector<std::string> taken_from;
    for (const std::string& viewport : viewports_except(preview_viewport)) {
        // Only viewports whose removal succeeded are noted, so that the fallback below gives the
        // object back to just these.
        if (host::guarded([&] { elan_ui::remove_from_vp_drawlist(viewport, object); })) taken_from.push_back(viewport);
    }
    bool drawn = false;
    if (oli::sd_inq_vp_exists_p(preview_viewport)) {
        bring_preview_forward();
        // An existing preview keeps its size and view, as set_up counts only at creation. Setting
        // the drawlist, not adding to it, leaves no earlier object beside this one.
        drawn = host::guarded([&] { elan_ui::set_vp_drawlist(preview_viewport, object); });
    } else {
        drawn = create_preview(object, set_up);
    }
    // Without the preview, the user would not see the object anywhere.
    if (!drawn) {
        for (const std::string& viewport : taken_from)
            host::guarded([&] { elan_ui::add_to_vp_drawlist(viewport, object); });
    }
}

bool bring_preview_forward() {
    if (!oli::sd_inq_vp_exists_p(preview_viewport) || oli::sd_inq_current_vp() == preview_viewport) return false;
    if (oli::sd_inq_version().major < 16) {
        // Older hosts have no other way to make a viewport current.
        oli::sd_iconify_vp(preview_viewport);
        oli::sd_restore_vp(preview_viewport);
    } else {
        oli::sd_set_current_vp(preview_viewport);
    }
    return true;
}

void make_preview_viewport_active(std::optional<host::Object> csys_dummy1) {
    bring_preview_forward();
    // Asks for the current viewport anew: without a preview it is still the user's, and the marker
    // is drawn there.
    if (csys_dummy1) host::guarded([&] { elan_ui::add_to_vp_drawlist(oli::sd_inq_current_vp(), *csys_dummy1); });
    host::guarded(ui::uic_recall_vp_view);
}

void fit_and_store_view() {
    // One guarded call for both steps: if the fit fails, nothing is stored and the earlier view
    // stays for make_preview_viewport_active to recall.
    host::guarded([] {
        frame2_ui::fit_vp(oli::sd_inq_current_vp());
        ui::uic_store_vp_view();
    });
}

void remember_users_viewport() {
    const std::string current = oli::sd_inq_current_vp();
    global::nowvp.set(current);
    maxedwp.set(oli::sd_inq_vp_maximized_p(current));
}

void restore_users_viewport() {
    const std::optional<std::string> viewport = global::nowvp.get();
    // The viewport may have been deleted since it was remembered, hence the test. One that was not
    // maximised is left as it is.
    if (maxedwp.is_true() && viewport && oli::sd_inq_vp_exists_p(*viewport)) oli::sd_maximize_vp(*viewport);
}

void draw_in_current_viewport(std::optional<host::Object> object) {
    if (object) host::silently([&] { elan_ui::add_to_vp_drawlist(oli::sd_inq_current_vp(), *object); });
}

}  // namespace orv_cv
