/*
 * Turns the findings of a catalogue into text for the user and decides which of them are faults.
 * show fetches the wording of a kind once per call and joins it with the line number and detail of
 * each finding. is_message splits the kinds in two: some are shown as messages without line or
 * detail, and the rest go to the output box. is_fault builds on the same split.
 */
#include "library/catalogue/findings.hpp"

#include <map>
#include <string>

#include "host/messages.hpp"
#include "library/common/messages.hpp"

namespace orv_cv {
namespace {

using enum Finding::Kind;

/// The text of a finding, in the pieces before and after its line number. Its detail follows, and then `end`.
struct Wording {
    std::string before;
    std::string after;
    std::string end;
};

// The detail lands directly after what, so a text whose detail needs a gap ends in a blank or a
// line break.
Wording about_line(const std::string& what) {
    return {text(Message::line_heading_start), "  " + text(Message::line_heading_end) + " \n " + what};
}

Wording about_field(Message subject, const std::string& what) {
    return {" " + text(subject) + " " + text(Message::in_line) + " [", "] " + what};
}

Wording wording_of(Finding::Kind kind) {
    // There is no default label, so a compiler can warn when a kind is added without a wording.
    switch (kind) {
        case binary:
            return about_line("This is not a text file. Save the catalogue as plain text, in UTF-8 or Windows-1252.");
        case name_not_plain:
            return about_line(
                R"(The name must be one visible word that is no number and has none of ( ) " ' ; ` , | \ :)");
        case number_not_plain:
            return about_line("A size is expected here. Write one plain number, such as 10 or 7.5.");
        case cell_width_zero:
            return about_line("The cell length must not be zero.");
        case corporate_folder_unset:
            return {text(Message::corporate_folder_unset)};
        case site_folder_unset:
            return {text(Message::site_folder_unset)};
        case user_folder_unset:
            return {text(Message::user_folder_unset)};
        case shortcut_fields:
            return about_line("3 '|' " + text(Message::shortcut_fields));
        case shortcut_keyword:
            return about_line(text(Message::shortcut_keyword));
        case shortcut_folder:
            return about_line(text(Message::shortcut_folder));
        case step_too_deep:
            return about_line(text(Message::step_too_deep) + " ");
        case package_not_named:
            return about_field(Message::package_heading, text(Message::cell_package_not_named));
        case package_not_found:
            return about_field(Message::package_heading, text(Message::cell_package_not_found) + ":\n");
        case submenu_not_indented:
            return about_field(Message::indentation_heading, text(Message::submenu_not_indented));
        case menu_too_large:
            return about_line("Divide this menu into submenus. The number of its cells may not exceed ");
        case record_too_long:
            return about_line("This record grows without bounds. Give the shortcuts names that no folder contains.");
        // The one wording that uses end, because its detail stands inside the sentence: a detail
        // of t is enclosed by the quotes that close after and open end.
        case code_not_upper_case:
            return {text(Message::line_heading_start), ": the code \"",
                    "\" matches nothing as written, so its cell does nothing. Codes are written in upper case."};
    }
    return {};
}

/// An environment variable that is not set is said once, as a message; the rest belong to their line.
bool is_message(Finding::Kind kind) {
    return kind == corporate_folder_unset || kind == site_folder_unset || kind == user_folder_unset;
}

}  // namespace

// Kinds not excepted here count as faults, so a new kind of finding blocks the catalogue unless it
// is added to the exceptions.
bool is_fault(const Finding& finding) {
    return !is_message(finding.kind) && finding.kind != code_not_upper_case;
}

void show(const std::vector<Finding>& findings) {
    // The message table is slow to read, and one missing folder can make a fault of every cell.
    std::map<Finding::Kind, Wording> wordings;
    // Repeats are not dropped: a finding that occurs twice in the list is shown twice.
    for (const Finding& finding : findings) {
        if (!wordings.contains(finding.kind)) wordings[finding.kind] = wording_of(finding.kind);
        const Wording& wording = wordings[finding.kind];
        if (is_message(finding.kind)) {
            oli::sd_display_message(wording.before);
        } else {
            frame2_ui::display(wording.before + std::to_string(finding.line) + wording.after + finding.detail +
                               wording.end);
        }
    }
}

}  // namespace orv_cv
