/*
 * Keeps the place of a closed menu so that the main shell can be moved there, and runs two
 * companion programs as background jobs. Closing a menu stores its window position in two shared
 * globals and hides the shell. The handler of the interactive event reads the same globals and
 * queues a Lisp command that sets the main shell's position.
 */
#include "library/startup/main_menu.hpp"

#include "host/events.hpp"
#include "host/files.hpp"
#include "host/input.hpp"
#include "host/shells.hpp"
#include "host/system.hpp"
#include "library/common/globals.hpp"
#include "library/common/lisp_text.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<std::string> kw_exepath{"kw_exepath"};
constexpr host::Global<int> shell_close_say{"*shell_close_say*"};
constexpr host::Global<std::string> last_move_command{"*a1*"};
constexpr host::Global<std::string> actiontext{"actiontext"};

// The quotes hold the path together when a folder has blanks in it. A folder from `kw_exepath` is
// used as it is, while `cv_path` gets `\bin` added before the program.
std::string companion_command_line(const std::string& program) {
    const bool own_folder = kw_exepath.is_set();
    const std::string folder =
        oli::sd_convert_filename_to_platform((own_folder ? kw_exepath : global::cv_path).get().value_or(""));
    return own_folder ? "\"" + folder + "\\" + program + "\"  " : "\"" + folder + "\\bin\\" + program + "\" ";
}

}  // namespace

void orv_move_kw_main_shell() {
    const int runs = shell_close_say.value() + 1;
    shell_close_say.set(runs);
    // The new count is stored before this test, so from 0 the third call leaves the event, and
    // that call still queues its move.
    if (runs > 2) oli::sd_unsubscribe_event(oli::Event::interactive, "orv_move_kw_main_shell");

    const std::string command = "(sd-set-control-geometry \"" + escaped(global::elib_ccf_name.value()) + "-DS\" :x " +
                                std::to_string(global::kw_mainshell_x.value()) + " :y " +
                                std::to_string(global::kw_mainshell_y.value()) + " )";
    last_move_command.set(command);
    oli::sd_put_buffer(command);
}

void stop_taskbar_processes() {
    actiontext.set(companion_command_line("kill_taskbars.exe"));
    oli::sd_sys_background_job(actiontext.value());
}

bool cancel_kw_ui_meu(const std::string& libname, const std::string& menuname) {
    const std::string shell = libname + "_" + menuname;
    // Older hosts cannot tell where a window stands.
    const auto window = oli::sd_inq_version().major < 16 ? oli::WindowGeometry{.x = 100, .y = 100}
                                                         : oli::sd_get_toplevel_window_geometry(shell + "-DS");
    // Without a geometry the globals keep the position that was stored earlier.
    if (window) {
        global::kw_mainshell_x.set(window->x);
        global::kw_mainshell_y.set(window->y);
    }
    oli::sd_hide_dialog_shell(shell, {.ignore_pin = true});
    return oli::sd_sys_background_job(companion_command_line("KW_taskbar.exe"));
}

bool pop_last_kw_ui_meu() {
    return oli::sd_show_dialog_shell(global::kw_current_main_menu.value());
}

}  // namespace orv_cv
