#pragma once

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/shells.hpp"
#include "host/value.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// An area or a control.
struct Widget {
    enum class Kind { area, grid, button, label, range };

    Kind kind = Kind::area;
    std::string name;
    std::string title;
    double y = 0;  ///< A control's row in its grid.
    /// A text is taken as input and a form is evaluated. A range's action is a function, given the choice.
    host::Value action;
    host::List range;
    std::list<Widget> children;
};

struct Shell {
    std::string name;
    std::string title;
    host::Value close_action;
    oli::WindowGeometry window;
    Widget top;
};

/// The dialog shells. There are no windows: a shell is printed when it is shown, and the console presses its controls.
class Shells : public Service<Shells> {
public:
    Shells();

    void create(Shell shell);
    void destroy(std::string_view name);
    void append(std::string_view parent, Widget widget);
    void set_action(std::string_view name, host::Value action);

    Shell* find(std::string_view name);
    /// The area or control of that name, or null.
    const Widget* widget(std::string_view name) const;
    Shell* find_by_window(std::string_view window);
    /// For a window, an area or a control.
    bool visible(std::string_view name);

    void show(Shell& shell);
    void hide(std::string_view name);
    /// The one shown last is at the end.
    const std::vector<std::string>& shown() const { return shown_; }

    /// Presses the control with that name or title, or the one in the cell with that title. A range needs a choice.
    void press(std::string_view title, const host::List& choice);
    void close(std::string_view name);

    /// The files of the pictures, by name.
    std::unordered_map<std::string, std::string> images;

private:
    struct Place {
        Shell* shell;
        Widget* widget;
    };

    const Place& place_of(std::string_view name) const;
    void forget(const Widget& widget);

    std::unordered_map<std::string, Shell> shells_;
    // Names repeat in ordinary catalogues. The newest widget wins the name; the older one lives on in its shell.
    std::unordered_map<std::string, Place> places_;
    std::vector<std::string> shown_;
};

/// The shell as the lines of a grid of titles.
std::vector<std::string> picture_of(const Shell& shell);

/// Gives Lisp the functions for shells and messages, and the console's commands for shells.
void define_ui_functions();

}  // namespace standin
