#pragma once

#include <string>

// The shells of the generated menus, and the two companion programs.
namespace orv_cv {

/// A handler for the interactive event, subscribed from outside. It moves the main menu to where the last menu was
/// closed, and leaves the event once `*shell_close_say*` has counted past 2.
void orv_move_kw_main_shell();

/// The handler of the terminate event.
void stop_taskbar_processes();

/// The close action of every menu.
bool cancel_kw_ui_meu(const std::string& libname, const std::string& menuname);

/// Shows the menu that was shown last.
bool pop_last_kw_ui_meu();

}  // namespace orv_cv
