/*
 * Runs the dialog that loads a pipe hanger and puts it under an owner. The precondition takes over
 * the request, initial_action loads and shows the hanger, and the buttons move or turn it until
 * the dialog ends. All three endings call close to restore the surroundings; they differ in
 * whether the loaded objects are moved into the owner, undone or deleted.
 */
#include "library/hangers/load_pipehanger.hpp"

#include "library/common/globals.hpp"
#include "library/common/messages.hpp"
#include "library/loading/loader.hpp"
#include "library/placement/frames.hpp"
#include "library/placement/markers.hpp"
#include "library/placement/owner.hpp"
#include "library/placement/preview.hpp"

namespace orv_cv {
namespace {

using namespace host::var;

class LoadPipehanger : public host::Dialog {
    bool precondition() override {
        const std::optional<LoadRequest> asked = read_load_request();
        if (asked) request = *asked;
        return asked && accept(request);
    }

    void initial_action() override {
        owner.start();
        fname.store(request.part_name());
        // Relies on the order of the LoadType enumerators: the kinds from file to by_name are
        // loaded here, except for workmanager, which has to be taken out by name.
        const bool own_kind = request.type >= LoadType::file && request.type <= LoadType::by_name &&
                              request.type != LoadType::workmanager;
        // begin stands first in the condition, so it also runs for a kind that is not loaded here.
        if (loader.begin() && own_kind) load();
        fit_and_store_view();
    }

    void load() {
        if (request.type == LoadType::file && !global::cx_preview.is_true())
            show_picture(request.elib_pkg.value_or(""));
        loader.load(request);
        // After a failed load the buttons stay hidden and disabled, so turn and
        // offer_for_repositioning are not offered without a hanger.
        if (!loader.term1part()) return;
        show_initial_source_frame(csys_dummy1, *loader.term1part());
        a_title.show();
        for (Push* button : std::initializer_list<Push*>{&repos_it, &rot90}) {
            button->enable();
            button->show();
        }
    }

    // Throws when nothing is loaded, so use it only behind the buttons that load enables.
    host::Object hanger() const { return loader.term1part().value(); }
    void offer_for_repositioning() { global::starred_lastobj.set(hanger()); }
    void turn() {
        // Worked out from the frame the hanger has now, so repeated presses add up, also after a
        // repositioning.
        host::guarded([this] { elan::position_pa(hanger(), quarter_turn(oli::sd_inq_obj_frame(hanger()))); });
    }

    void close() {
        loader.restore_surroundings();
        csys_dummy1.hide();
    }

    void ok_action() override {
        close();
        bool moved = false;
        // The move stands before the ||, so it is tried for each object even when an earlier one
        // has succeeded. Each has its own guard, so one failure does not hold up the rest.
        for (const host::Object object : loader.highlevel())
            moved = host::guarded([&] { move_into(object, *owner); }) || moved;
        // An owner that received nothing is as it was.
        if (moved) owner.mark_modified();
        draw_in_current_viewport(loader.term1part());
        loader.offer_auto_copy();
    }

    // Nothing has been moved into the owner at this point, since only ok_action does that.
    void cancel_action() override {
        restore_users_viewport();
        close();
        loader.undo_all();
    }

    void exception_action() override {
        restore_users_viewport();
        close();
        loader.delete_loaded();
    }

    LoadRequest request;
    Loader loader;
    FrameMarker csys_dummy1{red};

    Push stop_d{*this, stop_button(*this)};
    Separator title_190{*this, {.name = "title-190"}};
    // Required, because ok_action uses the owner without asking whether there is one.
    OwnerInput owner{*this, [this] { return loader.term1part(); }, OwnerInput::Need::required};
    Separator title_191{*this, {.name = "title-191"}};
    Label fname{*this, {.name = "fname", .title = text(Message::part)}};
    Separator title_192{*this, {.name = "title-192"}};
    Subtitle a_title{*this, {.name = "a_title", .title = text(Message::placed_part), .visible = false}};
    SubactionPush repos_it{*this,
                           {.name = "repos_it",
                            .title = text(Message::reposition),
                            .visible = false,
                            .enabled = false,
                            .subaction = "cx_reposition",
                            .action = &LoadPipehanger::offer_for_repositioning}};
    Push rot90{*this,
               {.name = "rot90",
                .title = text(Message::rotate_90),
                .visible = false,
                .enabled = false,
                .action = &LoadPipehanger::turn}};
};

}  // namespace

void define_orv_kw_load_pipehanger() {
    host::define_dialog<LoadPipehanger>(
        {.name = "orv_kw_load_pipehanger", .title = text(Message::load_library_part), .completion_button = true});
}

}  // namespace orv_cv
