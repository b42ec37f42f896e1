#include "library/wm_placement/place_loaded.hpp"

#include <set>

#include "host/coordinate_systems.hpp"
#include "host/modelling.hpp"
#include "host/objects.hpp"
#include "host/temporary.hpp"
#include "library/common/object_tree.hpp"
#include "library/placement/frame_inputs.hpp"
#include "library/placement/owner.hpp"
#include "library/placement/preview.hpp"

namespace orv_cv {
namespace {

using namespace host::var;
using host::Frame;
using host::Object;

/// The loaded object at first, and then the copy that was placed last.
constexpr host::Global<Object> term1part{"term1part"};
constexpr host::Global<bool> kw_no_resize{"kw_no_resize"};

/// The names that an object of this kind may not take in an assembly: those of its parts at any depth for a part, and
/// those of the assemblies directly in it for an assembly.
std::set<std::string> rival_names(Object object, Object assembly) {
    const bool is_assembly = oli::sd_inq_assembly_p(object);
    std::set<std::string> names;
    for (const Object rival : is_assembly ? oli::sd_inq_obj_children(assembly) : parts_of(assembly)) {
        if (oli::sd_inq_assembly_p(rival) == is_assembly) names.insert(oli::sd_inq_obj_basename(rival));
    }
    return names;
}

void rename_if_necessary_before_move(Object object, Object owner) {
    const std::string name = oli::sd_inq_obj_basename(object);
    std::set<std::string> taken = rival_names(object, owner);
    if (!taken.contains(name)) return;
    taken.merge(rival_names(object, oli::sd_inq_parent_obj(object).value_or(root_object())));
    elan::change_name_pa(object, numbered(name, [&](const std::string& other) { return taken.contains(other); }));
}

class PlaceLoaded : public host::Dialog {
    bool precondition() override {
        const std::optional<Object> object = global::lastobj.get();
        if (!object || !oli::sd_inq_obj_exists_p(*object)) return false;
        remember_users_viewport();
        term1part.set(*object);
        owns_term1part = global::delivered.get() == object;
        if (owns_term1part) global::delivered.set_nil();
        if (!preview) return true;
        const oli::WindowPlacement placement = oli::sd_get_window_placement(oli::sd_inq_current_vp());
        show_in_preview(*object, {.users_placement = kw_no_resize.is_set() ? std::nullopt : std::optional{placement}});
        return true;
    }

    void initial_action() override {
        owner.start();
        nowsize = oli::sd_inq_coord_sys_default_size();
        // Started by hand, the dialog is given an object that lies where it was placed, and it is placed from there.
        if (!owns_term1part) {
            if (const auto own = host::guarded([] { return oli::sd_inq_obj_frame(term1part.value()); }))
                frames.source.start_from(*own);
        }
        show_initial_source_frame(frames.source.csys_dummy1, term1part.value(), frames.source.frame());
    }

    /// Places the object itself the first time, and afterwards a shared copy of the one placed last.
    void repos_now(const Frame& target) {
        frames.source.complete_origin();
        if (frames.source.entered && !frames.source.check()) return;
        const auto placed = host::guarded([&] {
            const TemporaryCoordSys from{frames.source.frame()};
            const TemporaryCoordSys to{target};
            const host::ByRefCoordSys motion{from.coord_sys, to.coord_sys};
            if (!(frames.target.last() ? place_copy(motion) : place_object(motion))) return false;
            if (const auto marker = frames.source.csys_dummy1.part())
                host::silently([&] { elan::position_pa(*marker, motion); });
            return true;
        });
        if (placed != true) return;

        show_placement();
        frames.target.csys_dummy2.hide();
        frames.source.follow(target, target);
        frames.target.placed(target);
        frames.end_arrows();
    }

    bool place_object(const host::Motion& motion) const {
        const Object object = term1part.value();
        elan::position_pa(object, motion);
        if (owner.or_root() == root_object()) return true;
        // The object is placed even if it cannot go into the owner.
        host::guarded([&] {
            rename_if_necessary_before_move(object, *owner);
            move_into(object, *owner);
        });
        return true;
    }

    bool place_copy(const host::Motion& motion) {
        const auto copy =
            host::guarded([&] { return elan_ui::create_multiple_pa(term1part.value(), {owner.get()}, motion); });
        if (copy) {
            term1part.set(*copy);
            owns_term1part = true;
        } else {
            oli::sd_display_message(owner ? "Internal Error 88!" : "Internal Error 88-2!");
        }
        return copy.has_value();
    }

    void show_placement() {
        host::guarded([] {
            oli::sd_maximize_vp(global::nowvp.value());
            elan_ui::add_to_vp_drawlist(oli::sd_inq_current_vp(), term1part.value());
        });
        a_title.show();
        repos_it.show();
        rot90.show();
    }

    void close() {
        restore_users_viewport();
        frames.take_down();
        restore_coord_sys_size(nowsize);
    }

    void ok_action() override {
        owner.mark_modified();
        frames.complete_target();
        close();
        draw_in_current_viewport(term1part.get());
    }

    void cancel_action() override {
        close();
        if (owns_term1part) host::take_back(term1part.value());
    }

    void exception_action() override {
        cancel_action();
        if (preview) host::silently([] { frame2_ui::delete_vp(preview_viewport); });
    }

    const bool preview = global::cx_preview.is_true();
    double nowsize = 0;
    /// Cancel and abort delete `term1part` only when this run brought it: the object that the hand-over delivered to
    /// it, or a copy that it made. Started by hand, it is given an object that the user may have placed and kept.
    bool owns_term1part = false;

    OwnerInput owner{*this, [] { return term1part.get(); }};
    Separator title_189{*this, {.name = "title-189"}};
    FrameInputs frames{*this,
                       [] { return term1part.get(); },
                       {.workplane = TargetFrame::WorkplaneRule::origin_in_its_plane,
                        .after_x_direction = {"condir2", "condir1"},
                        .place = [this](const Frame& target) { repos_now(target); }}};
    Subtitle a_title{*this, {.name = "a_title", .title = text(Message::placed_part), .visible = false}};
    SubactionPush repos_it{*this,
                           {.name = "repos_it",
                            .title = text(Message::reposition),
                            .visible = false,
                            .subaction = "cx_reposition",
                            .action = [] { global::starred_lastobj.set(term1part.value()); },
                            .after_input = [this] { frames.target.conori_rawpick.clear(); }}};
    Push rot90{*this, {.name = "rot90", .title = text(Message::rotate_90), .visible = false, .action = [this] {
                           frames.rot90(term1part.get());
                       }}};
};

}  // namespace

void define_after_wm_repos_cx_wo_loading() {
    host::define_dialog<PlaceLoaded>(
        {.name = "after_wm_repos_cx_wo_loading", .title = "After_Wm_Repos_Cx_Wo_Loading", .completion_button = true});
}

}  // namespace orv_cv
