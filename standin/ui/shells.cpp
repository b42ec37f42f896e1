/*
 * Keeps the dialog shells as trees of widgets and carries out what the console does to them. A
 * shell must be created before anything is appended to it, and a parent before its children, since
 * each parent is looked up by name. The index of names holds pointers into the trees; they stay
 * good because neither the map of shells nor the lists of children move their elements. The list
 * of shown names decides which shells can be pressed or closed, and holds names of existing shells
 * only. The functions in oli pass the host's calls on to the one Shells.
 */
#include "standin/ui/shells.hpp"

#include <algorithm>

#include "host/functions.hpp"
#include "host/input.hpp"
#include "host/strings.hpp"
#include "standin/system/text.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

// Searches depth first and takes the first match. Only buttons and ranges can match; areas are
// just searched through.
const Widget* find_control(const Widget& parent, const std::string& wanted) {
    for (const Widget& child : parent.children) {
        const bool pressable = child.kind == Widget::Kind::button || child.kind == Widget::Kind::range;
        // A control without a title answers to its parent's: in a grid titled "Line", the untitled
        // button "b1" is found by "Line" as well as by "b1".
        const std::string title = oli::sd_string_trim(child.title.empty() ? parent.title : child.title);
        if (pressable && (child.name == wanted || title == wanted)) return &child;
        if (const Widget* found = find_control(child, wanted)) return found;
    }
    return nullptr;
}

// The action may replace its own shell, so it is not read from there while it runs.
void run(const host::Value& action) {
    // Whatever is not a text goes to eval, an empty action included.
    if (const auto* input = action.get_if<std::string>()) {
        oli::sd_put_buffer(*input);
    } else {
        host::call_function("eval", {action});
    }
}

}  // namespace

Shells::Shells() {
    define_ui_functions();
}

void Shells::create(Shell shell) {
    // Copied first, because the shell is moved from before its name is last needed.
    const std::string name = shell.name;
    // A shell of the same name gives way, with its widgets. Without this, emplace would keep the
    // old one.
    destroy(name);
    Shell& made = shells_.emplace(name, std::move(shell)).first->second;
    // The name under which callers append to the shell: for "main" the parent is "main-AA".
    made.top.name = name + "-AA";
    places_[made.top.name] = {&made, &made.top};
}

void Shells::destroy(std::string_view name) {
    const auto found = shells_.find(std::string{name});
    if (found == shells_.end()) return;
    // The order matters: press and close look up shown names without a test for null, and forget
    // reads the tree that erase frees.
    hide(name);
    forget(found->second.top);
    shells_.erase(found);
}

void Shells::forget(const Widget& widget) {
    const auto place = places_.find(widget.name);
    // A newer widget may have taken the name, perhaps in another shell, and then its entry must
    // stay. An older widget does not get the name back when the newer one goes.
    if (place != places_.end() && place->second.widget == &widget) places_.erase(place);
    for (const Widget& child : widget.children) forget(child);
}

const Shells::Place& Shells::place_of(std::string_view name) const {
    const auto found = places_.find(std::string{name});
    if (found == places_.end()) throw host::Error{"There is no area or control " + in_quotes(name) + "."};
    return found->second;
}

void Shells::append(std::string_view parent, Widget widget) {
    const Place place = place_of(parent);
    Widget& made = place.widget->children.emplace_back(std::move(widget));
    // A repeated name now leads to this widget, so later children and actions for that name go to
    // it.
    places_[made.name] = {place.shell, &made};
}

void Shells::set_action(std::string_view name, host::Value action) {
    // A shell's name comes before a widget's, and then the action is the one for closing. A name
    // that is neither throws.
    Shell* shell = find(name);
    (shell ? shell->close_action : place_of(name).widget->action) = std::move(action);
}

Shell* Shells::find(std::string_view name) {
    const auto found = shells_.find(std::string{name});
    return found == shells_.end() ? nullptr : &found->second;
}

const Widget* Shells::widget(std::string_view name) const {
    const auto found = places_.find(std::string{name});
    return found == places_.end() ? nullptr : found->second.widget;
}

// The window of the shell "main" is "main-DS". Any other ending gives null, as does a shell that
// does not exist.
Shell* Shells::find_by_window(std::string_view window) {
    constexpr std::string_view suffix = "-DS";
    return window.ends_with(suffix) ? find(window.substr(0, window.size() - suffix.size())) : nullptr;
}

bool Shells::visible(std::string_view name) {
    const auto place = places_.find(std::string{name});
    // A widget is as visible as its shell. A shell's bare name is not enough: it has to be the
    // window's name, or that of a widget.
    const Shell* shell = place == places_.end() ? find_by_window(name) : place->second.shell;
    return shell && std::ranges::count(shown_, shell->name) > 0;
}

void Shells::show(Shell& shell) {
    // A shell that is shown again moves to the end and is listed once, so press finds its controls
    // first.
    hide(shell.name);
    shown_.push_back(shell.name);
    for (const std::string& line : picture_of(shell)) Screen::get().line(line);
}

void Shells::hide(std::string_view name) {
    std::erase(shown_, name);
}

void Shells::press(std::string_view title, const host::List& choice) {
    const Widget* control = nullptr;
    // Goes from the shell shown last to the first, so the newest wins when several have such a
    // control.
    for (auto name = shown_.rbegin(); name != shown_.rend() && !control; ++name) {
        control = find_control(find(*name)->top, oli::sd_string_trim(title));
    }
    if (!control) throw host::Error{"No shown shell has a control " + in_quotes(title) + "."};
    // A choice given with a button is ignored.
    if (control->kind == Widget::Kind::button) return run(control->action);

    // A range takes exactly one value, which must equal one of its own.
    if (choice.size() != 1 || std::ranges::count(control->range, choice[0]) == 0) {
        throw host::Error{"Give one of " + host::plain_text(control->range) + " after the name of this range."};
    }
    // A range without an action accepts the choice and does nothing.
    if (control->action) host::call_function("funcall", {control->action, choice[0]});
}

void Shells::close(std::string_view name) {
    if (std::ranges::count(shown_, name) == 0) throw host::Error{"No shell " + in_quotes(name) + " is shown."};
    const host::Value& action = find(name)->close_action;
    // With a close action, hiding the shell is left to that action; only a shell without one is
    // hidden here.
    action ? run(action) : hide(name);
}

}  // namespace standin

namespace oli {

using standin::Shells;
using standin::Widget;

void sd_create_dialog_shell(std::string_view name, const ShellOptions& options) {
    Shells::get().create({.name = std::string{name}, .title = options.title});
}

void sd_destroy_dialog_shell(std::string_view name) {
    Shells::get().destroy(name);
}

void sd_append_area(std::string_view name, std::string_view parent) {
    Shells::get().append(parent, {Widget::Kind::area, std::string{name}});
}

void sd_append_grid_area(std::string_view name, std::string_view parent, const GridOptions& options) {
    Shells::get().append(parent, {Widget::Kind::grid, std::string{name}, options.title});
}

void sd_create_pushbutton_control(std::string_view name, std::string_view parent, const ControlOptions& options) {
    Shells::get().append(parent, {Widget::Kind::button, std::string{name}, options.title, options.y});
}

void sd_create_label_control(std::string_view name, std::string_view parent, const ControlOptions& options) {
    Shells::get().append(parent, {Widget::Kind::label, std::string{name}, options.title, options.y});
}

void sd_set_control_action(std::string_view name, std::string_view input) {
    // The action is a text, so pressing the control puts it into the input and evaluates nothing
    // itself.
    Shells::get().set_action(name, input);
}

bool sd_show_dialog_shell(std::string_view name, ShellPosition position) {
    standin::Shell* shell = Shells::get().find(name);
    if (!shell) {
        // An unknown name is shown as an error and answered with false, where most other functions
        // here throw or do nothing.
        standin::Screen::get().error("There is no shell " + standin::in_quotes(name) + ".");
        return false;
    }
    // No screen is measured: the centre is a fixed position, kept for
    // sd_get_toplevel_window_geometry to answer. Any other position leaves the window where it
    // was.
    if (position == ShellPosition::application_center) shell->window = {.x = 400, .y = 300};
    Shells::get().show(*shell);
    return true;
}

// The console cannot set a pin, so there is none to respect.
void sd_hide_dialog_shell(std::string_view name, HideOptions /*options*/) {
    Shells::get().hide(name);
}

std::optional<WindowGeometry> sd_get_toplevel_window_geometry(std::string_view window) {
    const standin::Shell* shell = Shells::get().find_by_window(window);
    return shell ? std::optional{shell->window} : std::nullopt;
}

void sd_create_image(std::string_view name, std::string_view filename) {
    Shells::get().images[std::string{name}] = filename;
}

}  // namespace oli
