#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/dialog.hpp"
#include "host/handles.hpp"
#include "standin/dialogs/description.hpp"
#include "standin/dialogs/transitions.hpp"

namespace standin {

/// Throws when the dialog has no such variable.
host::Row& row_named(const host::Dialog& dialog, std::string_view name);

/// The title that the user sees for a variable: for one that a control of the dialog's own shell stands for, that
/// control's title, since that is what the user reads and presses.
std::string title_shown(const host::Row& row);

/// What the user sees of a running dialog: its rows as they were last sent, its direction arrows and its file browser.
class Panel {
public:
    /// Of a dialog that has just been made, whose rows are still as declared.
    Panel(const host::DialogDefinition& definition, const host::Dialog& dialog);
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    ~Panel();

    /// The GUI update of a transition.
    void update(const Transition& transition);

    void send(const host::Row& row);
    void refresh_dependents(std::string_view variable);

    void show_file_browser(std::string_view variable);
    void hide_file_browser() { browser_shown_ = false; }

    void print_whole() const;
    /// Prints the whole panel the first time, and afterwards the rows that have changed.
    void print_changes();

    /// The row as it is shown; empty while it is hidden.
    const std::string& line_of(std::string_view variable) const;

private:
    struct Display {
        std::string sent;
        std::string printed;
        std::optional<host::Feedback> arrow;
        RowSymbols symbols;
    };

    void send_all();
    bool in_closed_group(const host::Row& row) const;

    const host::DialogDefinition& definition_;
    const host::Dialog& dialog_;
    std::map<const host::Row*, Display> displays_;
    bool open_ = false;
    bool printed_ = false;
    bool browser_shown_ = false;
};

}  // namespace standin
