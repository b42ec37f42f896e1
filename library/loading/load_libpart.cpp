/*
 * Runs the dialog that loads a library part and places it by matching a source frame on the part
 * with a target frame in the model. The first placement moves the loaded objects themselves and
 * later ones make copies; exp, empty until then, tells the two apart. load_now does one placement
 * under a checkpoint of its own, and the cancel and exception hooks look at what it recorded to
 * decide what stays. A part from WorkManager is only asked for during the load and turns up later.
 */
#include "library/loading/load_libpart.hpp"

#include "host/checkpoints.hpp"
#include "host/input.hpp"
#include "host/objects.hpp"
#include "library/common/object_tree.hpp"
#include "library/common/workmanager.hpp"
#include "library/loading/loader.hpp"
#include "library/placement/frame_inputs.hpp"
#include "library/placement/frames.hpp"
#include "library/placement/owner.hpp"
#include "library/placement/preview.hpp"
#include "library/wm_placement/hand_over.hpp"

namespace orv_cv {
namespace {

using namespace host::var;
using host::Frame;
using host::Object;

constexpr host::Global<std::vector<Object>> placed_in_owner{"*highlevel*"};

void ask_workmanager(const std::string& name) {
    // The watch has to run before the request, as it is what notices the part when it turns up. If
    // it cannot start, nothing is asked for and the dialog stops.
    if (!start_interactive_watch()) return stop_dialog();
    // With this set, the report of a missing part adds the advice to ask the librarian, and
    // cx_part_not_found does not call from_wm_back.
    global::cx_part.set(true);
    trace("Asking if following is inside WM database :\nWM Name :" + name);
    host::guarded([&] { kw_ask_wm_cx(name); });
}

PreviewSetUp preview_set_up() {
    // The window gives up a strip at its left and top: one at (0, 0) of 800 by 600 becomes (10,
    // 25) of 790 by 575, so x + width and y + height stay as they were.
    const oli::WindowPlacement now = oli::sd_get_window_placement(oli::sd_inq_current_vp());
    return {.maximized = true,
            .view_direction = host::gpnt3d{1, 1, 1},
            .users_placement = oli::WindowPlacement{now.x + 10, now.y + 25, now.width - 10, now.height - 25}};
}

bool user_wants_part_deleted() {
    return oli::sd_display_question({.text = "Do you want to delete loaded part ?",
                                     .title = "Canceling Function - Confirm Delete or keep loaded part",
                                     .push_1 = "Delete",
                                     .push_2 = "Keep"});
}

class LoadLibpart : public host::Dialog {
    bool precondition() override {
        const std::optional<LoadRequest> asked = read_load_request();
        if (!asked) return false;
        request = *asked;
        // The name is checked before the macro, so a name that cannot stand in a command starts no
        // conversation.
        if (request.for_workmanager() &&
            !(check_workmanager_name(request.load_identifier) && check_workmanager_macro())) {
            return false;
        }
        return accept(request);
    }

    void initial_action() override {
        owner.start();
        fname.store(request.part_name());
        picture.show(!global::cx_preview.is_true());
        // Has to come before load, which may open the preview; close returns to what is remembered
        // here.
        remember_users_viewport();
        if (loader.begin()) load();
        fit_and_store_view();
        pers::set_prompt_variable(frames.target.conori_rawpick);
    }

    void load() {
        const bool preview = global::cx_preview.is_true();
        if (request.type == LoadType::file && !preview) picture.store(show_picture(request.elib_pkg.value_or("")));
        loader.load(request);
        if (request.for_workmanager()) ask_workmanager(request.load_identifier);
        lastobj = loader.term1part();
        // A part from WorkManager need not be there yet, and a load can fail. In both cases
        // lastobj stays empty, and load_now and positioned do nothing.
        if (!lastobj) return;
        global::starred_lastobj.set(*lastobj);
        if (preview) show_in_preview(*lastobj, preview_set_up());
        show_initial_source_frame(frames.source.csys_dummy1, *lastobj);
    }

    /// Places the loaded objects the first time, and shared copies of them afterwards.
    void load_now(const Frame& target) {
        if (!lastobj) return;
        // A source frame entered since the last placement wins, if it passes its check. Otherwise
        // the first placement takes the frame that the inputs hold, and a copy takes exp.
        const bool new_source = frames.source.entered && !frames.source.empty();
        if (new_source && !frames.source.check()) return;
        const Frame source = new_source || !exp ? frames.source.frame() : *exp;

        // The markers are out of the way while the checkpoint is set and the objects move. They
        // have to come back after a failure too, so they are resumed before the early return.
        frames.source.csys_dummy1.suspend();
        frames.target.csys_dummy2.suspend();
        const auto checkpoint = host::guarded(oli::sd_set_model_checkpoint);
        const auto placed = host::guarded([&] { return move_and_position(three_point_match(source, target)); });
        // With several objects some may already have moved when one fails; the return to the
        // checkpoint takes those back as well.
        if (!placed && checkpoint) host::guarded([&] { oli::sd_return_to_model_checkpoint(*checkpoint); });
        frames.source.csys_dummy1.resume();
        frames.target.csys_dummy2.resume();
        if (!placed) return;

        // Recorded only after success, so a failed placement leaves the earlier state as it was.
        last_back = checkpoint;
        lastobj = placed;
        // The first placement carries the loaded objects to the target, so the target becomes
        // their source frame. Placed from A to B and then copied to C, the copy's motion goes from
        // B to C. Copies leave the originals where they are, so afterwards the source just used is
        // kept.
        exp = exp ? source : target;
        // Otherwise the next placement would take the old entry for a new one.
        frames.source.entered = false;
        frames.source.follow(target, *exp);
        frames.target.placed(target);
        show_placement();
    }

    /// Answers the object that was placed last.
    Object move_and_position(const host::Motion& motion) const {
        // Needs at least one loaded object, since back() is taken below; load_now turns back
        // before this when lastobj is empty.
        const std::vector<Object>& objects = loader.highlevel();
        const Object assembly = owner.or_root();
        Object last = objects.back();
        for (const Object object : objects) {
            // load_now sets exp only after this function has returned, so it is empty for all
            // objects of the first placement and set for all copies.
            if (exp) {
                const std::string name = oli::sd_gen_obj_basename(assembly, oli::sd_inq_obj_basename(object) + ".");
                last = elan_ui::create_multiple_pa(object, {assembly, name}, motion);
            } else {
                elan::position_pa(object, motion);
                move_into(object, assembly);
            }
        }
        // Copies, and objects that stay at the root, answer the last one. After a first placement
        // into an owner the objects are also listed in the global, and the first of them is the
        // answer.
        if (exp || assembly == root_object()) return last;
        placed_in_owner.set(objects);
        return objects.front();
    }

    void show_placement() {
        for (const std::string& viewport : viewports_except(preview_viewport)) {
            // Guarded one by one, so an object that cannot be added to one viewport does not keep
            // the others from being shown.
            for (const Object object : loader.highlevel())
                host::guarded([&] { elan_ui::add_to_vp_drawlist(viewport, object); });
        }
        frames.target.uselastdir.show();
        a_title.show();
        repos_it.show();
        rot90.show();
    }

    /// While this run has loaded nothing, `*lastobj*` is an object of the user's.
    std::optional<Object> positioned() const { return lastobj ? global::starred_lastobj.get() : std::nullopt; }

    void ask_for_positioning() {
        if (positioned()) oli::sd_put_buffer(":POSITIONING");
    }

    void close() {
        frames.take_down();
        restore_users_viewport();
        loader.restore_surroundings();
    }

    void ok_action() override {
        owner.mark_modified();
        // The target has to be completed before close takes the frame inputs down.
        frames.complete_target();
        close();
        draw_in_current_viewport(loader.term1part());
        loader.offer_auto_copy();
    }

    void cancel_action() override {
        close();
        // After a placement with a checkpoint the choice is left to CV_ASK_3Q, which gets the
        // points to return to through the globals. If nothing was placed, the load is undone
        // without asking. The question remains for a placement whose checkpoint could not be set.
        if (last_back) {
            global::last_back.set(*last_back);
            global::all_back.set(loader.all_back().value());
            oli::sd_call_dialog("CV_ASK_3Q");
        } else if (!exp || user_wants_part_deleted()) {
            loader.undo_all();
        }
    }

    void exception_action() override {
        close();
        // Abort asks nothing, so it keeps what has been placed, as it keeps the copies.
        if (!exp) loader.delete_loaded();
    }

    LoadRequest request;
    Loader loader;
    std::optional<Object> lastobj;              ///< The object that was loaded or placed last.
    std::optional<Frame> exp;                   ///< The source frame of copies; nothing until the first placement.
    std::optional<host::Checkpoint> last_back;  ///< Before the last placement.

    Push stop_d{*this, stop_button(*this)};
    Image picture{*this,
                  {.name = "picture",
                   .title = "Picture",
                   .initial = global::cv_path.get().value_or("") + "/bmp/blank.bmp",
                   .may_hide = true}};
    Separator title_186{*this, {.name = "title-186"}};
    // Not required here: without an owner, move_and_position works at the root.
    OwnerInput owner{*this, [this] { return loader.term1part(); }};
    Separator title_187{*this, {.name = "title-187"}};
    Label fname{*this, {.name = "fname", .title = text(Message::part)}};
    Separator title_188{*this, {.name = "title-188"}};
    // The callbacks use frames itself, so they may run only once it is constructed. Through place
    // a target frame reaches load_now.
    FrameInputs frames{*this,
                       [this] { return loader.term1part(); },
                       {.workplane = TargetFrame::WorkplaneRule::origin_off_its_plane,
                        .before_origin = [this] { frames.end_arrows(); },
                        .place = [this](const Frame& target) { load_now(target); }}};
    Subtitle a_title{*this, {.name = "a_title", .title = text(Message::placed_part), .visible = false}};
    Positioning positioning{*this, {.name = "positioning", .title = "Positioning", .visible = false, .moves = [this] {
                                        return positioned();
                                    }}};
    Push repos_it{*this,
                  {.name = "repos_it",
                   .title = text(Message::reposition),
                   .visible = false,
                   .action = &LoadLibpart::ask_for_positioning}};
    // Turns the object placed last, which after a copy is that copy and not the original.
    Push rot90{*this, {.name = "rot90", .title = text(Message::rotate_90), .visible = false, .action = [this] {
                           frames.rot90(lastobj);
                       }}};
};

}  // namespace

void define_orv_kw_load_libpart() {
    host::define_dialog<LoadLibpart>({.name = "orv_kw_load_libpart",
                                      .title = text(Message::load_library_part),
                                      .completion_button = true,
                                      .marks_optional = true});
}

}  // namespace orv_cv
