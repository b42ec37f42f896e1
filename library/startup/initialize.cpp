#include "host/events.hpp"
#include "host/functions.hpp"
#include "host/module.hpp"
#include "host/shells.hpp"
#include "library/common/globals.hpp"
#include "library/startup/main_menu.hpp"

// Things come into being in a fixed order: it is the order of the toolbox, and says what a failed load leaves behind.
namespace orv_cv {
namespace {

using host::define_function;

void set_up_main_menu() {
    global::mm_debug.set(false);
    global::shortcutlist.set_nil();
    global::kw_mainshell_x.set(10);
    global::kw_mainshell_y.set(200);
    define_function("orv_move_kw_main_shell", [](const host::Rest& /*event*/) { orv_move_kw_main_shell(); });
    define_function("stop_taskbar_processes", [](const host::Rest& /*event*/) { stop_taskbar_processes(); });
    oli::sd_subscribe_event(oli::Event::terminate, "stop_taskbar_processes");
    define_function("cancel_kw_ui_meu", cancel_kw_ui_meu, {"libname", "menuname"});
    define_function("pop_last_kw_ui_meu", pop_last_kw_ui_meu);
}

void set_defaults() {
    global::global_templist.set_nil();
    global::cx_preview.set(true);
    host::setq("cx_preview_vport_ori_x", 20);
    host::setq("cx_preview_vport_ori_y", 30);
    host::setq("cx_preview_vport_len", 250);
    host::setq("cx_preview_vport_wid", 350);
    global::ccf_code.set(1);
    if (!global::csyssize.is_set()) global::csyssize.set(0.3);
}

void set_up_catalogues() {}

void set_up_catalogue_helpers() {}

void set_up_placing() {
    // An earlier load may have left a watch or a question behind.
    oli::sd_unsubscribe_event(oli::Event::interactive, "inter1");
    oli::sd_unsubscribe_event(oli::Event::change_object_tree, "orv_obj_tree_changed");
    oli::sd_destroy_dialog_shell("ORV_ASK_3Q");
}

}  // namespace
}  // namespace orv_cv

extern "C" void kw_library_for_cv_initialize(char* /*data*/, int /*size*/, LAOBJ* /*module*/) {
    using namespace orv_cv;
    set_up_main_menu();
    set_defaults();
    set_up_catalogues();
    set_up_catalogue_helpers();
    set_up_placing();
}
