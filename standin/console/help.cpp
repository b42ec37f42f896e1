/*
 * Prints what the user can type at this moment. With a dialog open, that is its whole panel, its
 * keywords and the forms of input it takes; otherwise it is the dialogs, the subactions with the
 * buttons that start them, and the console commands. Dialogs and keywords are asked for at each
 * call, but the command list is fixed text and has to be changed by hand along with the commands.
 */
#include "standin/console/console.hpp"
#include "standin/dialogs/dialogs.hpp"
#include "standin/system/text.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

// Printed as it stands, so the line breaks and columns here are the layout on the screen. A
// closing parenthesis directly followed by a quote would end the literal; `"Elbow")` has them the
// other way round and does no harm.
constexpr const char* commands = R"(Commands:
  (press "Elbow")                         press a control of a shown shell, by its title or name
  (close-shell "Pumps_MAIN")              close a shell's window
  (shown-shells)                          the names of the shown shells
  (load-package file)                     load a package or a STEP file under "/"
  (save-package path file)                save an object; as STEP when the name ends in .step or .stp
  (snapshot file)                         draw the current viewport into an SVG file
  (make-assembly path &key origin normal u-dir)
  (make-box path corner corner &key round)
  (make-tube path points &key outer inner)
  (make-profile path &key polygon centre radius origin normal u-dir)
  (attach path name key value ...)        a contents attribute; on the instance with a final :instance
  (delete-object path)
  (vault-add file &key elid name type masterdata)
  (vault-send name)                       the PDM delivers that part
  (children path)  (info path)  (tree)    look at the model
Any other (form) is evaluated as Lisp. Ctrl-D ends the host.)";

constexpr const char* dialog_inputs =
    R"(Type a keyword and then its value: 12.5, "text", "/an/object", a point 10,20 or 10,20,30, :on or :off.
ok, cancel and abort end the dialog.)";

}  // namespace

void show_help() {
    Screen& screen = Screen::get();
    if (const Run* run = Dialogs::get().open_run()) {
        run->panel().print_whole();
        screen.line("Keywords:");
        for (const auto& [keyword, title] : run->titled_keywords()) screen.line("  " + padded(keyword, 20) + title);
        screen.line(dialog_inputs);
        return;
    }
    screen.line("Dialogs; type a name to start one:");
    const Registry& registry = Dialogs::get().registry;
    for (const host::DialogDefinition& dialog : registry.toolbox()) {
        screen.line("  " + padded(dialog.name, 40) + dialog.title);
    }
    screen.line("Subactions; a button of a dialog starts them:");
    for (const host::DialogDefinition& dialog : registry.subactions()) {
        std::string buttons;
        // Buttons A and B come out as `A, B`. With no button the string stays empty, and the line
        // below then leaves out the colon as well.
        for (const std::string& button : registry.buttons_starting(dialog.name)) {
            buttons += (buttons.empty() ? "" : ", ") + button;
        }
        screen.line("  " + padded(dialog.name, 40) + dialog.title + (buttons.empty() ? "" : ": " + buttons));
    }
    screen.line(commands);
}

}  // namespace standin
