/*
 * Asks whether to undo the last placement, all of them or none, and returns the model to the
 * matching checkpoint. install() builds the shell and links its buttons to the dialog's push rows,
 * whose actions all end in answer(). The number of the chosen button stays in a host global after
 * the dialog has ended. A second shell, which has no actions, is built by the same grid helper.
 */
#include "library/startup/ask_3q.hpp"

#include <string>

#include "host/checkpoints.hpp"
#include "host/guarded_call.hpp"
#include "host/shells.hpp"
#include "host/variables.hpp"
#include "library/common/globals.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<int> userclicked{"*userclicked*"};

class Ask3Q : public host::Dialog {
    void install() override {
        // The shell comes first, since the actions below are attached to it and to its buttons.
        create_show_warning2();
        oli::sd_set_control_action(question_shell, R"((ui::hide-dialog "ORV_ASK_3Q"))");
        // The number ties three names together: "2" links the control ORVASK3Q-PB2 to :ok2, the
        // name of the row that runs undo_all. Renaming one of them alone breaks the link.
        for (const std::string number : {"1", "2", "3"})
            oli::sd_set_control_action("ORVASK3Q-PB" + number, ":ok" + number);
    }

    // The checkpoints are read at the click, so they are those of the latest placements and not of
    // the time the dialog was installed.
    void undo_last() { answer(1, global::last_back.get()); }
    void undo_all() { answer(2, global::all_back.get()); }
    void keep() { answer(3, std::nullopt); }

    void answer(int number, std::optional<host::Checkpoint> checkpoint) {
        // Set before the rollback, so the answer stands even if that fails.
        userclicked.set(number);
        // With no checkpoint, as for keep(), the model is left alone and the dialog still ends
        // with ok.
        if (checkpoint) host::guarded([&] { oli::sd_return_to_model_checkpoint(*checkpoint); });
        frame2::terminate(*this, host::DialogEnd::ok);
    }

    host::var::Push ok1{*this, {.name = "ok1", .title = "Ok1", .control = "ORVASK3Q-PB1", .action = &Ask3Q::undo_last}};
    host::var::Push ok2{*this, {.name = "ok2", .title = "Ok2", .control = "ORVASK3Q-PB2", .action = &Ask3Q::undo_all}};
    host::var::Push ok3{*this, {.name = "ok3", .title = "Ok3", .control = "ORVASK3Q-PB3", .action = &Ask3Q::keep}};
};

/// A shell with one area that holds one grid area, whose name is the answer.
std::string create_grid_shell(const std::string& shell, const oli::ShellOptions& options, const std::string& area,
                              double width, double height) {
    // Outermost first, as the grid area names the area it lies in. For the area ORVASK3Q-AA the
    // answer is ORVASK3Q-AA-GA.
    oli::sd_create_dialog_shell(shell, options);
    oli::sd_append_area(area, shell + "-AA");
    oli::sd_append_grid_area(area + "-GA", area, {.cell_size = {10, 10}, .width = width, .height = height});
    return area + "-GA";
}

}  // namespace

void define_cv_ask_3q() {
    host::define_dialog<Ask3Q>(
        {.name = "cv_ask_3q", .title = "Cv_Ask_3Q", .kind = host::DialogKind::interrupt, .shell = question_shell});
}

void create_show_warning2() {
    const std::string grid = create_grid_shell(question_shell, {.title = "Conduva - Confirm Delete", .close = false},
                                               "ORVASK3Q-AA", 240, 50);
    // Counted in grid cells of 10: buttons 7 wide start at 0, 8 and 16, which leaves one cell
    // between them. The last ends at 23 of the 24 that a width of 240 gives.
    oli::sd_create_pushbutton_control("ORVASK3Q-PB1", grid, {0, 1, 7, 3, "Last"});
    oli::sd_create_pushbutton_control("ORVASK3Q-PB2", grid, {8, 1, 7, 3, "All"});
    oli::sd_create_pushbutton_control("ORVASK3Q-PB3", grid, {16, 1, 7, 3, "Keep"});
}

// Shares no control name with the other question, so the actions linked to ORVASK3Q buttons do not
// reach this shell.
void create_orv_3answer_q_ui() {
    const std::string grid = create_grid_shell("ORV_3ANSWER_Q_MENU", {.title = "Confirm exit"}, "ORV_3AQ-AA", 300, 100);
    oli::sd_create_label_control("ORV_2AQ-LB1", grid,
                                 {0, 1, 17, 2, "Delete last, delete all and none of the loaded parts ?"});
    oli::sd_create_pushbutton_control("ORV_3AQ-PB1", grid, {0, 4, 9, 3, "Delete Last"});
    oli::sd_create_pushbutton_control("ORV_3AQ-PB2", grid, {12, 4, 9, 3, "Delete All"});
    oli::sd_create_pushbutton_control("ORV_3AQ-PB3", grid, {22, 4, 9, 3, "Keep All"});
}

}  // namespace orv_cv
