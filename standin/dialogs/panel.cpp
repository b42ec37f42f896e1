#include "standin/dialogs/panel.hpp"

#include <algorithm>
#include <utility>

#include "host/feedback.hpp"
#include "host/functions.hpp"
#include "host/objects.hpp"
#include "host/shells.hpp"
#include "host/workplanes.hpp"
#include "standin/system/text.hpp"
#include "standin/ui/screen.hpp"
#include "standin/ui/shells.hpp"

namespace standin {
namespace {

using host::Row;
using enum host::RowKind;

constexpr std::uint32_t arrow_color = 0x0060C0;

std::string value_text(const Row& row) try {
    const host::Value& value = row.value();
    if (row.kind() == push) return "";
    if (row.kind() == toggle) return value ? "on" : "off";
    if (row.kind() == expand) return value ? "open" : "closed";
    if (!value) return "-";
    switch (row.kind()) {
        case number:
        case positive_number:
        case drag:
            return shown(value.as<double>());
        case point_2d:
            return shown(value.as<host::gpnt2d>());
        case point_3d:
        case direction:
            return shown(value.as<host::gpnt3d>());
        case part:
        case assembly:
            return oli::sd_inq_obj_pathname(value.as<host::Object>());
        case workplane:
            return oli::sd_inq_obj_pathname(value.as<host::Workplane>());
        case plane_face:
        case positioning:
            return "defined";
        default:
            return host::plain_text(value);
    }
} catch (const host::Error&) {
    return "(deleted)";
}

std::string row_text(const Row& row) {
    const host::Declaration& declared = row.declaration();
    if (row.kind() == separator) return "  ---";
    if (row.kind() == subtitle) return "  -- " + declared.title + " --";

    std::string choices;
    for (const double proposal : declared.proposals) choices += " " + shown(proposal);
    for (const std::string& choice : declared.range) choices += " \"" + choice + "\"";
    std::string text = "  " + padded(takes_input(row) ? ":" + declared.name : "", 18) + " ";
    if (row.kind() == push) return text + "[" + title_shown(row) + "]";
    text += padded(title_shown(row), 22) + " " + value_text(row);
    if (!choices.empty()) text += "  (" + choices.substr(1) + ")";
    return declared.enabled ? text : text + "  (disabled)";
}

}  // namespace

std::string title_shown(const Row& row) {
    const host::Declaration& declared = row.declaration();
    const Widget* control = declared.control.empty() ? nullptr : Shells::get().widget(declared.control);
    return control && !control->title.empty() ? control->title : declared.title;
}

Row& row_named(const host::Dialog& dialog, std::string_view name) {
    for (Row* row : dialog.rows()) {
        if (row->declaration().name == name) return *row;
    }
    throw host::Error{"The dialog has no variable " + std::string{name} + "."};
}

Panel::Panel(const host::DialogDefinition& definition, const host::Dialog& dialog)
    : definition_{definition}, dialog_{dialog} {
    for (const Row* row : dialog.rows()) displays_[row].symbols = symbols_of(definition, *row);
}

Panel::~Panel() {
    for (const auto& [row, display] : displays_) {
        if (display.arrow) oli::sd_end_feedback(*display.arrow);
    }
}

void Panel::update(const Transition& transition) {
    const std::string prefix = "pers::" + definition_.name;
    switch (transition.step) {
        case Step::entry:
            host::call_function(prefix + "-install-function");
            break;
        case Step::first_prompt:
            open_ = definition_.shell.empty();
            if (!open_) oli::sd_show_dialog_shell(definition_.shell);
            return send_all();
        case Step::end_deferred:
        case Step::continued:
            return send_all();
        case Step::exit:
            open_ = false;
            return oli::sd_hide_dialog_shell(definition_.shell);
        case Step::chosen:
        case Step::asked_again:
            show_file_browser(transition.variable);
            [[fallthrough]];
        case Step::accepted:
        case Step::switched_on:
        case Step::switched_off:
        case Step::not_ok:
            host::call_function(prefix + "-update-dependent-variables", {host::Symbol{":" + transition.variable}});
            break;
        case Step::checking:
        case Step::cancelled:
            return hide_file_browser();
        default:  // A printed panel has no focus, and is not greyed out while it waits.
            break;
    }
}

bool Panel::in_closed_group(const Row& row) const {
    return std::ranges::any_of(dialog_.rows(), [&](const Row* head) {
        return !*head && std::ranges::count(head->declaration().group, row.declaration().name) > 0;
    });
}

void Panel::send(const Row& row) {
    const host::Declaration& declared = row.declaration();
    Display& display = displays_[&row];
    display.sent = declared.visible && !in_closed_group(row) ? row_text(row) : "";
    show_in_row_symbols(definition_, display.symbols, row);
    if (display.arrow) oli::sd_end_feedback(*std::exchange(display.arrow, std::nullopt));
    if (declared.arrow && row) {
        display.arrow =
            oli::sd_start_direction_feedback({.direction = row.value().as<host::gpnt3d>(), .color = arrow_color});
    }
    for (const std::string& member : declared.group) send(row_named(dialog_, member));
}

void Panel::send_all() {
    for (const Row* row : dialog_.rows()) send(*row);
}

void Panel::refresh_dependents(std::string_view variable) {
    const Row& row = row_named(dialog_, variable);
    send(row);
    for (const std::string& dependent : row.declaration().refreshes) send(row_named(dialog_, dependent));
}

void Panel::show_file_browser(std::string_view variable) {
    const Row& row = row_named(dialog_, variable);
    if (row.kind() != file_name || std::exchange(browser_shown_, true)) return;
    Screen::get().line("file browser: " + row.declaration().pattern + (row ? ", at " + value_text(row) : ""));
}

const std::string& Panel::line_of(std::string_view variable) const {
    return displays_.at(&row_named(dialog_, variable)).sent;
}

void Panel::print_whole() const {
    Screen::get().line("== " + definition_.title + " ==");
    for (const Row* row : dialog_.rows()) {
        const std::string& line = displays_.at(row).sent;
        if (!line.empty()) Screen::get().line(line);
    }
}

void Panel::print_changes() {
    if (!open_) return;
    if (!printed_) print_whole();
    for (const Row* row : dialog_.rows()) {
        Display& display = displays_.at(row);
        if (printed_ && display.sent != display.printed && !display.sent.empty()) Screen::get().line(display.sent);
        display.printed = display.sent;
    }
    printed_ = true;
}

}  // namespace standin
