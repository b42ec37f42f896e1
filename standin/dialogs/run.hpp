#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/dialogs/drags.hpp"
#include "standin/dialogs/inputs.hpp"
#include "standin/dialogs/panel.hpp"
#include "standin/dialogs/registry.hpp"

namespace standin {

/// The state machine of one run of a dialog. It waits either at its top option or in the input of one variable.
/// A wrong input is shown as an error; what the dialog's own code throws is let out.
class Run {
public:
    explicit Run(const Registration& registration);

    /// Runs the precondition and, when that allows it, the initial action. Answers whether the dialog is now open.
    bool start();

    void take(const host::Value& input);
    bool has_keyword(const host::Value& input) const { return row_for(input) != nullptr; }

    /// The open drag has come this far and is not finished yet. OK would finish it there.
    void drag_to(const host::Row& row, double distance);

    /// Answers false when the end is deferred and the dialog stays open.
    bool end(host::DialogEnd how);
    void abort();

    /// The subaction that the open variable waits for.
    std::optional<std::string> awaited_subaction() const;
    void subaction_returned();

    void pass(Step step, const host::Row* row = nullptr);

    // For the dialog's own code.
    void set(host::Row& row, const host::Value& value);
    void ask_next(const host::Row& row) { next_ = &row; }
    std::optional<host::DialogEnd> requested_end;

    const host::DialogDefinition& definition() const { return definition_; }
    host::Dialog& dialog() const { return *dialog_; }
    Drags& drags() { return drags_; }
    Panel& panel() { return panel_; }
    const Panel& panel() const { return panel_; }
    /// The variable whose input is open, or null at the top option.
    const host::Row* open_variable() const { return open_; }
    struct Keyword {
        std::string keyword;
        std::string title;
    };
    /// What can be typed at the top option, hidden variables included, each with the title that the user sees for it.
    std::vector<Keyword> titled_keywords() const;
    std::vector<std::string> keywords() const;
    std::string prompt() const;

private:
    host::Row* row_for(const host::Value& keyword) const;
    void choose(host::Row& row, const host::Value& keyword);
    void take_value(const host::Value& input);
    void take_positioning(const host::Value& input);
    void accept(const host::Value& value);
    void cancel_input();
    void choose_next_after(const host::Row& row);
    void go_on();
    bool ok_allowed();
    bool defer_end();
    host::Value run_callbacks(const std::string& kind);

    host::DialogDefinition definition_;
    std::unique_ptr<host::Dialog> dialog_;
    Panel panel_;
    host::Row* open_ = nullptr;
    const host::Row* next_ = nullptr;
    PositioningInput positioning_;
    Drags drags_;
    std::optional<double> dragged_;
    bool begun_ = false;
};

}  // namespace standin
