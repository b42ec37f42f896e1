#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/value.hpp"

// A dialog is one class. Its variables (host/variables.hpp) are members, declared in panel order, and its own code is
// a few methods. From that the host derives the state machine, the panel, the action, install and update functions
// and the transition keys. Each run has an object of its own, which is destroyed when the run ends.

namespace host {

class Row;

enum class DialogKind {
    terminating,  ///< Ends the open dialog as OK when it starts.
    interrupt,    ///< Runs while the open dialog waits.
    subaction,    ///< Started by a button of another dialog, to which it returns.
};

enum class DialogEnd { ok, cancel };

/// The host also makes an object only to read its declaration, so a constructor must change nothing.
/// An exception from any of the dialog's code is shown as an error and aborts the run.
class Dialog {
public:
    Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    virtual ~Dialog() = default;

    /// When it answers false the run is over, and none of the other methods is called.
    virtual bool precondition() { return true; }
    /// Builds the shell of a dialog that brings its own in place of a panel.
    virtual void install() {}
    /// Runs when the variables have their initial and their kept values.
    virtual void initial_action() {}
    /// Can run again: a callback may keep the dialog open after OK.
    virtual void ok_action() {}
    virtual void cancel_action() {}
    /// Runs when the dialog is aborted.
    virtual void exception_action() {}

    const std::vector<Row*>& rows() const { return rows_; }

private:
    friend class Row;
    std::vector<Row*> rows_;
};

struct DialogDefinition {
    std::string name;
    std::string title;
    DialogKind kind = DialogKind::terminating;
    /// The panel has a completion button: OK first checks the required variables and asks the `:before-ok-action`
    /// callbacks.
    bool completion_button = false;
    /// The shell that `install` builds; its controls stand for the rows that name them.
    std::string shell;
    /// The panel marks the rows that may be left empty now, and those that are enabled now.
    bool marks_optional = false;
    bool marks_enabled = false;
    /// The panel has a help button, which does nothing.
    bool empty_help = false;
    /// The cells of the dialog's environment besides its variables, the framework's among them, for the host's
    /// debugger. When there are any, the action function's recorded names are an unnamed argument list and then all
    /// the cells, in alphabetical order; else they are its variables.
    std::vector<std::string> cells;
};

using DialogFactory = std::function<std::unique_ptr<Dialog>()>;

/// Registers a dialog, replacing one of the same name, and puts all but a subaction into the toolbox.
void define_dialog(const DialogDefinition& definition, DialogFactory make);

template <std::derived_from<Dialog> Class>
void define_dialog(const DialogDefinition& definition) {
    define_dialog(definition, [] { return std::make_unique<Class>(); });
}

/// Registers a dialog without variables, which does its work in its precondition and ends at once.
inline void define_instant_dialog(const DialogDefinition& definition, std::function<void()> work) {
    struct Instant : Dialog {
        explicit Instant(std::function<void()> its_work) : work{std::move(its_work)} {}
        bool precondition() override {
            work();
            return false;
        }
        std::function<void()> work;
    };
    define_dialog(definition, [work = std::move(work)] { return std::make_unique<Instant>(work); });
}

}  // namespace host

namespace frame2 {

/// Ends a running dialog when its current step has returned.
void terminate(host::Dialog& dialog, host::DialogEnd end);

}  // namespace frame2
