/*
 * Registers the library's functions and dialogs with the host and sets its starting values, all
 * from one entry point. The host reaches the functions by the names given to define_function, so
 * these strings are an interface: renaming a C++ function is harmless, changing its string is not.
 * Small lambdas adapt functions whose parameters differ from what the host passes. set_up_placing
 * also removes what an earlier load left active before it defines the same things again.
 */
#include "host/events.hpp"
#include "host/functions.hpp"
#include "host/module.hpp"
#include "host/shells.hpp"
#include "library/catalogue/checker.hpp"
#include "library/catalogue/choice_dialogs.hpp"
#include "library/catalogue/listing.hpp"
#include "library/common/database.hpp"
#include "library/common/globals.hpp"
#include "library/common/object_tree.hpp"
#include "library/common/workmanager.hpp"
#include "library/fittings/move_fitting.hpp"
#include "library/hangers/load_pipehanger.hpp"
#include "library/loading/load_libpart.hpp"
#include "library/loading/loader.hpp"
#include "library/menus/generator_dialog.hpp"
#include "library/placement/preview.hpp"
#include "library/startup/ask_3q.hpp"
#include "library/startup/main_menu.hpp"
#include "library/startup/reposition.hpp"
#include "library/wm_placement/hand_over.hpp"
#include "library/wm_placement/place_loaded.hpp"

// Things come into being in a fixed order: it is the order of the toolbox, and says what a failed load leaves behind.
namespace orv_cv {
namespace {

using host::define_function;

void set_up_main_menu() {
    global::mm_debug.set(false);
    global::shortcutlist.set_nil();
    // The menu's position is reset at each load, whatever was there before.
    global::kw_mainshell_x.set(10);
    global::kw_mainshell_y.set(200);
    define_function("orv_move_kw_main_shell", [](const host::Rest& /*event*/) { orv_move_kw_main_shell(); });
    define_function("stop_taskbar_processes", [](const host::Rest& /*event*/) { stop_taskbar_processes(); });
    // The subscription holds the function's name, so the string must match the definition above
    // it, which comes first so that the event finds it.
    oli::sd_subscribe_event(oli::Event::terminate, "stop_taskbar_processes");
    define_function("cancel_kw_ui_meu", cancel_kw_ui_meu, {"libname", "menuname"});
    define_function("pop_last_kw_ui_meu", pop_last_kw_ui_meu);
}

void set_defaults() {
    global::global_templist.set_nil();
    global::cx_preview.set(true);
    // create_preview passes these four to the resize as x, y, length and width: {20, 30, 250,
    // 350}. They are overwritten at each load, so a value set earlier does not last.
    host::setq("cx_preview_vport_ori_x", 20);
    host::setq("cx_preview_vport_ori_y", 30);
    host::setq("cx_preview_vport_len", 250);
    host::setq("cx_preview_vport_wid", 350);
    global::ccf_code.set(1);
    // The one default here that respects an earlier value: 0.5 set before the load stays, and 0.3
    // is used only when there is none.
    if (!global::csyssize.is_set()) global::csyssize.set(0.3);
}

void set_up_catalogues() {
    define_catalogue_choice_dialogs();
    define_function("count_the_spaces", count_the_spaces, {"text1"});
    define_function("check_now", check_now, {"asciifile", "verbose"});
    define_function("cleantext", cleantext, {"buffer"});
    define_function("make_ccffiles_list", make_ccffiles_list, {"ccffilesdir"});
    define_generator_dialog();
}

// Answers the new state, not the old one: from false, the first call gives true and the next
// false. The state lives in a host global, so it is shared with host code that uses that name.
bool orv_flip_flop6() {
    constexpr host::Global<bool> state{"*orv_flip_flop6*"};
    state.set(!state.is_true());
    return state.is_true();
}

void set_up_loading() {
    define_cx_reposition();
    define_function("get_pkgname", get_pkgname, {"fullname"});
    define_function("cx_now_load_from_db_new", cx_now_load_from_db_new,
                    {"load_identifier", "db_type", "masterdata_elid"});
    define_function("cx_now_load_from_db", cx_now_load_from_db, {"libpartname"});
    define_function("get_ready_bef_wm_loading", get_ready_bef_wm_loading);
    define_get_ready_bef_wm_loading_dialog();
    // Only defines the handler; nothing here subscribes it to an event.
    define_function("orv_obj_tree_changed", [](const host::Rest& /*event*/) { orv_obj_tree_changed(); });
    define_orv_kw_load_libpart();
    // Called by this name it gets no source frame marker: it brings the preview forward and
    // recalls the stored view.
    define_function("make_preview_viewport_active", [] { make_preview_viewport_active(); });
    define_function("show_picture", show_picture, {"package"});
    define_function("orv_flip_flop6", orv_flip_flop6);
    define_function("create_orv_3answer_q_ui", [](const host::Value& /*unused*/) { create_orv_3answer_q_ui(); });
    define_function("cx_part_not_found", cx_part_not_found, {"code"});
    define_function("kw_ask_wm_cx", kw_ask_wm_cx, {"libpartname"});
}

void set_up_catalogue_helpers() {
    // The same C++ function as count_the_spaces under a second name, so a change to it reaches the
    // callers of both.
    define_function("fun_count_the_spaces", count_the_spaces, {"text1"});
    define_function("find_linenr_in_file", find_linenr_in_file, {"bllist"});
    define_function("read_first_default_ccf", read_first_default_ccf, {"deliver-list-p"});
}

void set_up_placing() {
    define_after_wm_repos_cx_wo_loading();
    // An earlier load may have left a watch or a question behind.
    oli::sd_unsubscribe_event(oli::Event::interactive, "inter1");
    // Both watches are removed by name, and before inter1 is defined anew, so an old subscription
    // cannot call the new function.
    oli::sd_unsubscribe_event(oli::Event::change_object_tree, "orv_obj_tree_changed");
    // Passes on the result of inter1, unlike the other event handlers, which return nothing.
    define_function("inter1", [](const host::Rest& /*event*/) { return inter1(); });
    define_interactive_came();
    define_orv_kw_load_pipehanger();
    // Ask3Q::install() builds a shell of this same name, so the old one has to go before the
    // dialog is defined again.
    oli::sd_destroy_dialog_shell(question_shell);
    // For callers by name; the dialog itself calls the C++ function directly.
    define_function("create_show_warning2", [](const host::Value& /*unused*/) { create_show_warning2(); });
    define_cv_ask_3q();
    define_cv_move_fitting();
}

}  // namespace
}  // namespace orv_cv

// C linkage keeps this exact name visible to the loader, so it must not change. The arguments are
// not used. Nothing is caught here: an exception in one step skips the later ones, while what the
// earlier ones registered stays.
extern "C" void kw_library_for_cv_initialize(char* /*data*/, int /*size*/, LAOBJ* /*module*/) {
    using namespace orv_cv;
    set_up_main_menu();
    set_defaults();
    define_function("tn-inq-obj-tree-list", tn_inq_obj_tree_list, {"obj"});
    set_up_catalogues();
    set_up_loading();
    set_up_catalogue_helpers();
    set_up_placing();
}
