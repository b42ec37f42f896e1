/*
 * Defines, for each of two catalogue folders, an instant dialog that chooses a catalogue and one
 * that opens its menu, plus the runner that shows the menu. The dialogs pass their state on
 * through host globals: choosing fills the slot, the file list and the root object before
 * cx_set_e_library is called, and selecting fills elib_ccf_name before jd_run_gl_library is
 * called. Where a slot has no menu yet, selecting falls back to generating one from the default
 * file.
 */
#include "library/catalogue/choice_dialogs.hpp"

#include <array>

#include "host/dialog.hpp"
#include "host/files.hpp"
#include "host/input.hpp"
#include "host/messages.hpp"
#include "host/objects.hpp"
#include "host/shells.hpp"
#include "library/catalogue/listing.hpp"
#include "library/catalogue/slots.hpp"
#include "library/common/globals.hpp"
#include "library/common/lisp_text.hpp"
#include "library/common/messages.hpp"

namespace orv_cv {
namespace {

using host::Global;

// The rest of the add-on reads these.
constexpr Global<int> coming_from{"*coming_from*"};
constexpr Global<host::Value> elib_save_part_ass{"elib_save_part_ass"};
constexpr Global<std::string> runtext{"runtext"};

struct DialogName {
    const char* name;
    const char* title;
};

// What tells the two folders apart, so that the functions below serve both. Without no_menu_yet
// the fallback starts with no message.
struct Library {
    DialogName setting_dialog;
    DialogName selection_dialog;
    int slot;
    int coming_from;
    Global<std::string> folder;
    Global<std::string> default_file;
    std::optional<Message> no_menu_yet;
};

constexpr std::array libraries{
    Library{.setting_dialog = {"kw_set_library_ccf", "Kw_Set_Library_Ccf"},
            .selection_dialog = {"kw_select_from_library", "Kw_Select_From_Library"},
            .slot = slot::general,
            .coming_from = 1,
            .folder = global::ccflistdir,
            .default_file = Global<std::string>{"kw_default_ccf_file"}},
    Library{.setting_dialog = {"kw_set_hf_library_ccf", "Kw_Set_Hf_Library_Ccf"},
            .selection_dialog = {"kw_select_from_cv_library", "Kw_Select_From_Cv_Library"},
            .slot = slot::second_folder,
            .coming_from = 3,
            .folder = Global<std::string>{"hf_ccffilesdir"},
            .default_file = Global<std::string>{"kw_default_hf_ccf_file"},
            .no_menu_yet = Message::no_second_catalogue_yet},
};

// Both ways of starting cx_set_e_library come through here first, so that the globals belong to
// this library and not to the one used before.
void prepare_generation(const Library& library) {
    global::ccf_code.set(library.slot);
    global::global_templist.set(make_ccffiles_list(library.folder.get()));
    elib_save_part_ass.set(oli::sd_pathname_to_obj("/"));
}

void choose_catalogue(const Library& library) {
    coming_from.set(library.coming_from);
    prepare_generation(library);
    oli::sd_call_dialog("cx_set_e_library");
}

// Gives up silently when no default file is set or the file does not exist; the library's own
// message, if it has one, has been shown by then.
void generate_default_catalogue(const Library& library) {
    if (library.no_menu_yet) oli::sd_display_message(text(*library.no_menu_yet));
    const std::optional<std::string> file = library.default_file.get();
    if (!file || !oli::sd_inq_file_status(*file)) return;
    prepare_generation(library);
    // The path stands between quotes in the command text, so it goes in escaped.
    runtext.set("(cx_set_e_library :FNAMEFULL \"" + escaped(*file) + "\" )");
    oli::sd_put_buffer(runtext.value());
}

void select_from(const Library& library) {
    coming_from.set(library.coming_from);
    // Three cases: an unset global leads to the default catalogue, nil is passed on as nil, and a
    // name becomes the menu to run.
    const std::optional<host::Value> main_menu = host::symbol_value(slot::main_menu_global(library.slot).value());
    if (!main_menu) return generate_default_catalogue(library);
    *main_menu ? global::elib_ccf_name.set(main_menu->as<std::string>()) : global::elib_ccf_name.set_nil();
    elib_save_part_ass.set(oli::sd_pathname_to_obj("/"));
    oli::sd_call_dialog("jd_run_gl_library");
}

void run_library() {
    // Unset is not the same as nil, which is handled below: only here is the user told to select a
    // menu.
    if (!global::elib_ccf_name.is_set()) {
        return oli::sd_display_message(text(Message::no_menu_selected) + "\n" + text(Message::select_a_menu));
    }
    const std::optional<std::string> menu = global::elib_ccf_name.get();
    if (!menu) {
        // A selection that found its slot's menu set to nil hands that on; nil names no shell to show.
        global::cx_menu_control.set_nil();
        return global::kw_current_main_menu.set_nil();
    }
    global::cx_menu_control.set(*menu);
    global::kw_current_main_menu.set(*menu);
    oli::sd_show_dialog_shell(*menu, oli::ShellPosition::application_center);
}

// The member pointer picks which of a library's two dialogs to define, and work is what that
// dialog runs. The lambda may keep a reference to library because libraries has static storage and
// outlives this call.
void define_twins(DialogName Library::*dialog, void (*work)(const Library&)) {
    for (const Library& library : libraries) {
        host::define_instant_dialog({.name = (library.*dialog).name, .title = (library.*dialog).title},
                                    [work, &library] { work(library); });
    }
}

}  // namespace

void define_catalogue_choice_dialogs() {
    define_twins(&Library::setting_dialog, choose_catalogue);
    define_twins(&Library::selection_dialog, select_from);
    host::define_instant_dialog({.name = "jd_run_gl_library", .title = "Run Library"}, run_library);
}

}  // namespace orv_cv
