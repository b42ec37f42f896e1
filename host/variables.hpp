#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dialog.hpp"
#include "host/value.hpp"

// The rows of a dialog's panel. A variable's keyword, ":" and its name, ends any open input and chooses that variable,
// also while it is hidden.

namespace pers {

/// Does what an input of the value does: the check, the before-input code, storing it and the after-input code.
void sd_set_variable_status(host::Row& row, const host::Value& value);

/// Sends the row's value and state to the panel, and runs nothing.
void value_to_gui(const host::Row& row);

/// Makes this variable the one that is asked for when the current step has returned.
void set_prompt_variable(const host::Row& row);

}  // namespace pers

namespace host {

/// A piece of a dialog's own code: one of its methods, or a lambda.
class Hook {
public:
    Hook() = default;
    template <class Class>
    Hook(void (Class::*method)()) : code_{[method](Dialog& dialog) { (static_cast<Class&>(dialog).*method)(); }} {}
    template <std::invocable Function>
    Hook(Function function) : code_{[function = std::move(function)](Dialog&) { function(); }} {}

    void operator()(Dialog& dialog) const {
        if (code_) code_(dialog);
    }

private:
    std::function<void(Dialog&)> code_;
};

/// Why a value is refused; nothing when it is accepted.
using Refusal = std::optional<std::string>;

/// A test that a value must pass before a variable takes it. A refused input is asked for again.
class Check {
public:
    Check() = default;
    template <class T>
    Check(Refusal (*test)(T)) : test_{[test](const Value& value) { return test(value.as<std::decay_t<T>>()); }} {}

    Refusal operator()(const Value& value) const { return test_ ? test_(value) : std::nullopt; }

private:
    std::function<Refusal(const Value&)> test_;
};

struct Declaration {
    std::string name;
    std::string title;
    std::string prompt;  ///< Made from the title when empty.
    Value initial;
    bool visible = true;
    bool may_hide = false;  ///< It starts shown, but may be hidden while the dialog runs.
    bool enabled = true;
    bool required = false;    ///< OK is refused while it is empty.
    bool persistent = false;  ///< Its last value is kept for the next run, as long as the host lives.

    std::vector<double> proposals;                        ///< Number: values to offer.
    std::vector<std::string> range;                       ///< Range: the choices at the start.
    std::vector<std::string> group;                       ///< Expand: the rows that show while it is on.
    std::string pattern;                                  ///< FileName: what the file browser lists.
    bool arrow = false;                                   ///< Direction: the host draws the value as an arrow.
    std::function<bool()> starts_negative;                ///< Direction: whether a picked direction starts reversed.
    std::function<bool(Face)> prefers;                    ///< PlaneFace: which to take where several faces touch.
    std::function<std::optional<Object>()> moves;         ///< Positioning: the object that it moves.
    std::function<std::optional<Workplane>()> quickview;  ///< Drag: the workplane whose profile is previewed.
    std::string subaction;                                ///< SubactionPush: the dialog that it starts.
    bool length = false;                                  ///< Number: a length, in the host's unit.
    bool holds_profile = false;                           ///< Workplane: only one that holds a profile is taken.
    std::string control;       ///< In a dialog that builds its own shell: the control that stands for it.
    std::string listed_after;  ///< The host is told of it right after that row, though the panel shows it here.

    Check check;
    Hook action;        ///< A button is pressed.
    Hook before_input;  ///< The input opens, or `set` is about to store a value.
    Hook after_input;   ///< A value was stored by an input or by `set`, or the subaction has returned.
    Hook cancelled;     ///< The input was open and has ended without a value, in whatever way.

    std::string next;                        ///< The variable to ask for after this one.
    std::vector<std::string> next_if_empty;  ///< Or: the first of these that is empty then.
    std::vector<std::string> refreshes;      ///< The rows, besides its own, that an input of it refreshes.
};

enum class RowKind {
    separator,
    subtitle,
    label,
    image,
    push,
    expand,
    toggle,
    range,
    file_name,
    number,
    positive_number,
    point_2d,
    point_3d,
    direction,
    part,
    assembly,
    plane_face,
    workplane,
    positioning,
    drag,
    subaction,
};

/// What the host sees of any variable.
class Row {
public:
    Row(Dialog& dialog, RowKind kind, Declaration declaration)
        : dialog_{dialog}, kind_{kind}, declaration_{std::move(declaration)}, value_{declaration_.initial} {
        dialog.rows_.push_back(this);
    }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    Dialog& dialog() const { return dialog_; }
    RowKind kind() const { return kind_; }
    /// With the visibility, the enabling and the range as they are now.
    const Declaration& declaration() const { return declaration_; }
    const Value& value() const { return value_; }
    explicit operator bool() const { return static_cast<bool>(value_); }

    void show(bool visible = true) { change(declaration_.visible, visible); }
    void enable(bool enabled = true) { change(declaration_.enabled, enabled); }
    void set_range(std::vector<std::string> choices) { change(declaration_.range, std::move(choices)); }
    void store_value(Value value) { change(value_, std::move(value)); }
    /// Empties it and runs nothing.
    void clear() { store_value({}); }

private:
    template <class T>
    void change(T& field, T value) {
        field = std::move(value);
        pers::value_to_gui(*this);
    }

    Dialog& dialog_;
    RowKind kind_;
    Declaration declaration_;
    Value value_;
};

template <RowKind Kind, class T>
class Variable : public Row {
public:
    Variable(Dialog& dialog, Declaration declaration) : Row{dialog, Kind, std::move(declaration)} {}

    std::optional<T> get() const { return value().template as<std::optional<T>>(); }
    /// Throws when it is empty.
    T operator*() const { return value().template as<T>(); }

    /// Sets the value with its consequences. The after-input code runs at once, and such calls nest.
    void set(const T& value) { pers::sd_set_variable_status(*this, value); }
    /// Sets the value and runs nothing.
    void store(const std::optional<T>& value) { store_value(value); }
};

/// The kinds of variable. Dialogs name them as `var::Number` and so on.
namespace var {

using Separator = Variable<RowKind::separator, bool>;
using Subtitle = Variable<RowKind::subtitle, bool>;
using Label = Variable<RowKind::label, std::string>;
using Image = Variable<RowKind::image, std::string>;  ///< Holds an image's name or file.
using Push = Variable<RowKind::push, bool>;
using Expand = Variable<RowKind::expand, bool>;  ///< Also takes ":<name>_expand" and ":<name>_shrink".
using Toggle = Variable<RowKind::toggle, bool>;
using Range = Variable<RowKind::range, std::string>;
using FileName = Variable<RowKind::file_name, std::string>;
using Number = Variable<RowKind::number, double>;
using PositiveNumber = Variable<RowKind::positive_number, double>;
using Point2d = Variable<RowKind::point_2d, gpnt2d>;
using Point3d = Variable<RowKind::point_3d, gpnt3d>;
using Direction = Variable<RowKind::direction, gpnt3d>;  ///< An input gives a unit vector.
using Part = Variable<RowKind::part, Object>;
using Assembly = Variable<RowKind::assembly, Object>;
using PlaneFace = Variable<RowKind::plane_face, Face>;
using Workplane = Variable<RowKind::workplane, host::Workplane>;
using Positioning = Variable<RowKind::positioning, bool>;  ///< True once the host has moved the object.
using Drag = Variable<RowKind::drag, double>;              ///< A signed distance along a drag handle.

/// What the hidden variable of a subaction's button is named: this and the button's name.
inline constexpr std::string_view subaction_variable_prefix = "internal-subaction-";

/// A button that runs its action and then a subaction, through the hidden variable "internal-subaction-<name>".
/// Any keyword of the dialog leaves the subaction; the button's own does nothing more.
class SubactionPush : public Push {
public:
    SubactionPush(Dialog& dialog, const Declaration& declaration)
        : Push{dialog,
               {.name = declaration.name,
                .title = declaration.title,
                .visible = declaration.visible,
                .may_hide = declaration.may_hide,
                .enabled = declaration.enabled,
                .action = declaration.action,
                .next = std::string{subaction_variable_prefix} + declaration.name}},
          subaction_{dialog,
                     RowKind::subaction,
                     {.name = std::string{subaction_variable_prefix} + declaration.name,
                      .visible = false,
                      .subaction = declaration.subaction,
                      .after_input = declaration.after_input,
                      .refreshes = {declaration.name}}} {}

private:
    Row subaction_;
};

}  // namespace var
}  // namespace host

namespace pers {

/// The check of a file name: the file must be readable. An empty name passes.
host::Refusal check_file_status(const std::string& path);

}  // namespace pers
