/*
 * Makes the shells usable from Lisp and from the console by registering a function for each
 * operation. The functions keep nothing themselves: they read the keywords, fill in defaults for
 * those left out, and pass the call on to Shells, or to the functions in oli, so that Lisp and C++
 * callers get the same behaviour. Errors thrown below, such as for an unknown parent, are not
 * caught here.
 */
#include "host/functions.hpp"
#include "host/messages.hpp"
#include "standin/system/text.hpp"
#include "standin/ui/shells.hpp"

// Keywords that only say how something looks are accepted and passed over.
namespace standin {
namespace {

using host::define_function;
using host::Rest;
using host::Value;
using std::string_view;

std::string title_in(const Rest& options) {
    return options.get<std::string>(":title").value_or("");
}

void define_widget(string_view function, Widget::Kind kind) {
    // The kind is captured by value, because the function runs long after define_widget has
    // returned.
    define_function(function, [kind](const std::string& name, string_view parent, const Rest& options) {
        // A range has its action under a keyword of its own, since that action is a function that
        // takes the choice.
        const char* action = kind == Widget::Kind::range ? ":selectionaction" : ":pushaction";
        // An absent keyword gives an empty title, row 0, no action or an empty range. All kinds
        // read the same keywords, so areas may be given them too.
        Shells::get().append(parent, {.kind = kind,
                                      .name = name,
                                      .title = title_in(options),
                                      .y = options.get<double>(":y").value_or(0),
                                      .action = options.find(action).value_or(Value()),
                                      .range = options.get<host::List>(":range").value_or(host::List{})});
    });
}

void define_building() {
    define_function("oli::sd-create-dialog-shell", [](const std::string& name, const Rest& options) {
        // The members are given in order: name, title, close action. The window and the top area
        // keep their defaults until create names the top.
        Shells::get().create({name, title_in(options), options.find(":closeaction").value_or(Value())});
    });
    define_function("oli::sd-destroy-dialog-shell", oli::sd_destroy_dialog_shell);
    define_widget("oli::sd-append-area", Widget::Kind::area);
    define_widget("oli::sd-append-grid-area", Widget::Kind::grid);
    define_widget("oli::sd-create-pushbutton-control", Widget::Kind::button);
    define_widget("oli::sd-create-label-control", Widget::Kind::label);
    define_widget("oli::sd-create-range-control", Widget::Kind::range);
    // The members of an area are always printed below each other.
    define_function("oli::sd-append-newline", [](string_view /*area*/) {});
    define_function("oli::sd-create-image", [](string_view name, const Rest& options) {
        oli::sd_create_image(name, options.get<std::string>(":filename").value_or(""));
    });
    // A name without an image is passed over.
    define_function("oli::sd-destroy-image", [](const std::string& name) { Shells::get().images.erase(name); });
}

void define_showing() {
    define_function("oli::sd-show-dialog-shell", [](string_view name, const Rest& options) {
        using enum oli::ShellPosition;
        // The value of :position is not looked at: giving the keyword centres the shell, and
        // leaving it out keeps the window's place.
        return oli::sd_show_dialog_shell(name, options.find(":position") ? application_center : unchanged);
    });
    for (const char* function : {"oli::sd-hide-dialog-shell", "ui::hide-dialog"}) {
        define_function(function, [](string_view name, const Rest& /*options*/) { Shells::get().hide(name); });
    }
    define_function("oli::sd-control-visible-p", [](string_view name) { return Shells::get().visible(name); });
    define_function("oli::sd-set-control-geometry", [](string_view window, const Rest& options) {
        Shell* shell = Shells::get().find_by_window(window);
        if (!shell) throw host::Error{"There is no window " + in_quotes(window) + "."};
        // A coordinate that is left out keeps its value: a window at 400,300 given only :x 10 goes
        // to 10,300.
        shell->window = {options.get<int>(":x").value_or(shell->window.x),
                         options.get<int>(":y").value_or(shell->window.y)};
    });

    define_function("oli::sd-display-message", oli::sd_display_message);
    define_function("oli::sd-display-error", oli::sd_display_error);
}

}  // namespace

// The constructor of Shells calls this, so nothing here may ask for Shells::get() while
// registering; the functions do so when they are called.
void define_ui_functions() {
    define_building();
    define_showing();
    // The values after the title go on as a list: none for a button, one for a range.
    define_function("press", [](string_view title, const Rest& choice) { Shells::get().press(title, choice.values); });
    define_function("close-shell", [](string_view name) { Shells::get().close(name); });
    // The names come in the order of showing, the newest last.
    define_function("shown-shells", [] { return Shells::get().shown(); });
}

}  // namespace standin
