#pragma once

#include <string>
#include <vector>

#include "host/globals.hpp"

// The globals that more than one folder of the module uses. Generated menus and settings know them by these names.
namespace orv_cv::global {

using host::Global;

// Settings, bound outside the module.
inline constexpr Global<std::string> cv_path{"cv_path"};  ///< The installation folder.

// Catalogues and menus.
/// The catalogue slot of the next generation. Settings outside may give it as any number.
inline constexpr Global<host::Value> ccf_code{"ccf_code"};
inline constexpr Global<host::Value> global_templist{"*global_templist*"};
inline constexpr Global<host::Value> shortcutlist{"*shortcutlist*"};
inline constexpr Global<std::string> elib_ccf_name{"elib_ccf_name"};  ///< The main menu that the runner shows.
inline constexpr Global<std::string> kw_current_main_menu{"*kw_current_main_menu*"};
inline constexpr Global<std::string> cx_menu_control{"cx_menu_control"};  ///< The menu that is shown now.
/// Where the menu that was closed last stood.
inline constexpr Global<int> kw_mainshell_x{"*kw_mainshell_x"};
inline constexpr Global<int> kw_mainshell_y{"*kw_mainshell_y"};

// Loading and placing.
inline constexpr Global<bool> mm_debug{"*mm_debug*"};
inline constexpr Global<bool> cx_preview{"cx_preview"};
inline constexpr Global<double> cx_preview_vport_ori_x{"cx_preview_vport_ori_x"};
inline constexpr Global<double> cx_preview_vport_ori_y{"cx_preview_vport_ori_y"};
inline constexpr Global<double> cx_preview_vport_len{"cx_preview_vport_len"};
inline constexpr Global<double> cx_preview_vport_wid{"cx_preview_vport_wid"};
/// The size of a shown coordinate system, as a share of its object's.
inline constexpr Global<double> csyssize{"csyssize"};
inline constexpr Global<bool> cx_part{"cx_part"};          ///< A loading dialog has started a load.
inline constexpr Global<bool> usenegative{"usenegative"};  ///< The source z direction starts negative.
/// What was under the root before a load.
inline constexpr Global<std::vector<host::Object>> oldasses{"*oldasses*"};
/// The object that a repositioning moves.
inline constexpr Global<host::Object> starred_lastobj{"*lastobj*"};
/// The viewport in which the user worked when the last loading or placing dialog started.
inline constexpr Global<std::string> nowvp{"*nowvp*"};
/// What "Last" and "All" of the three-answer question return to.
inline constexpr Global<host::Checkpoint> last_back{"*last_back*"};
inline constexpr Global<host::Checkpoint> all_back{"*all_back*"};

// The hand-over after a WorkManager load.
inline constexpr Global<host::Object> lastobj{"lastobj"};      ///< The object that is to be placed.
inline constexpr Global<bool> kw_norm_part{"*kw_norm_part*"};  ///< Set outside: hand a part to the outside dialog.
/// What the hand-over has brought for the placing dialog and no run of it has taken yet. Only the run that takes it may
/// delete it: any other object in `lastobj` may be one that the user has placed and kept.
inline constexpr Global<host::Object> delivered{"*wm_delivered*"};

}  // namespace orv_cv::global
