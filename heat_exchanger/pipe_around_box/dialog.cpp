/*
 * Leads the user from a climb direction and a part to a start point and a drag, whose end builds a
 * coil. `accept_part` measures the part into `box`; `accept_start` looks up the side there and
 * shows the pipe's section on a feedback workplane; `place_polestar` ties the drag to that
 * workplane; `build_coil` uses up the start point and keeps the part for the next one. Steps that
 * can refuse run through `attempt`, so the methods tell a failure by what is still empty
 * afterwards.
 */
#include "heat_exchanger/pipe_around_box/dialog.hpp"

#include <optional>
#include <utility>

#include "heat_exchanger/module/refusal.hpp"
#include "heat_exchanger/pipe_around_box/coil.hpp"
#include "host/drag.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "host/profiles.hpp"
#include "host/temporary.hpp"
#include "host/variables.hpp"
#include "host/workplanes.hpp"

namespace orv_cv {
namespace {

namespace var = host::var;

// Both the initial value and what a rejected input falls back to, as is `default_turns`.
constexpr double default_piperad = 10;
constexpr double default_turns = 5;

/// A workplane across the side with the pipe's section on it, which touches the side at the start point.
host::Workplane make_feedback(const FaceRecord& side, host::gpnt3d startpnt, double piperad) {
    const host::gpnt3d normal = side_normal(side.face);
    // The centre stands one radius outside the side. As u points back at the box, the circle's
    // point (piperad, 0) is the start point itself.
    host::Temporary feedback{
        elan_ui::create_workplane({.origin = startpnt + normal * piperad, .normal = side.direction, .u_dir = -normal})};
    ppg_ui::circle(*feedback, {0, 0}, piperad);
    elan_ui::wp_prop(*feedback, {-1, -1}, {1, 1});
    // Until here a throw discards the workplane. From here on the caller owns it, and
    // `remove_feedback` discards it.
    return feedback.keep();
}

/// Each finished drag builds a coil at once, and neither OK nor Cancel takes one back.
class PipeAroundBox : public host::Dialog {
    void initial_action() override {
        const std::optional<host::Workplane> current = oli::sd_inq_curr_wp();
        // This workplane is not recorded in `feedback`, so `remove_feedback` does not discard it.
        if (current && !pers::wp_with_profile_p(*current)) fback_wp1.store(current);
    }

    void ok_action() override {
        // The part may have been deleted since it was chosen, so its existence is tested before it
        // is marked.
        if (rectpart && oli::sd_inq_obj_exists_p(*rectpart)) pers::set_path_modified(pers::Aspect::contents, *rectpart);
    }

    /// A start point lies on the part it was given on, so any other part asks for a new one.
    void accept_part() {
        remove_feedback();
        startface.reset();
        startpnt.clear();
        // A refusal or a failed host call leaves a box without faces. A recognised one has four
        // sides, so empty sides mean failure, and the part is cleared with them.
        box = attempt([this] { return recognise_box(*rectpart, *climbdir); }).value_or(RoundedBox{});
        if (box.sides.empty()) rectpart.clear();
    }

    void accept_radius() {
        // A radius of 15 sets the pitch to 30, one pipe diameter, at which neighbouring turns just
        // touch. It replaces a pitch entered before.
        if (*piperad > 0) return pitch.store(2 * *piperad);
        oli::sd_display_message("Pipe radius must be a number bigger than zero !");
        piperad.store(default_piperad);
    }

    void accept_turns() {
        if (*turns > 0) return;
        oli::sd_display_message("Number of turns must be a number bigger than zero !");
        turns.store(default_turns);
    }

    void accept_start() {
        // Emptied first, so that after the attempt it tells whether this point was accepted.
        startface.reset();
        attempt([this] {
            FaceRecord side = start_face(box, *startpnt);
            // The climb may have been reversed since the part was measured.
            const host::gpnt3d anticlockwise = oli::sd_vec_cross_product(*climbdir, side_normal(side.face));
            // For a climb of (0, 0, 1) and a normal of (1, 0, 0), anticlockwise is (0, 1, 0), so a
            // direction of (0, -1, 0) is turned round. `side` is a copy, and the record in `box`
            // stays as measured.
            if (oli::sd_vec_scalar_product(side.direction, anticlockwise) < 0) side.direction = -side.direction;
            feedback = make_feedback(side, *startpnt, *piperad);
            // Set after everything that can throw, so a start face implies that `feedback` holds a
            // workplane, which is dereferenced below.
            startface = side;
        });
        if (!startface) return startpnt.clear();
        // The workplane is set before the drag is shown, because the drag's quickview and
        // `place_polestar` both read it from `fback_wp1`.
        fback_wp1.set(*feedback);
        fback_wp1.show();
        fback_dist1.show();
        pers::set_prompt_variable(fback_dist1);
    }

    // On a workplane from `make_feedback` the normal is the side's direction, so the drag runs
    // along the side's trace. On one of the user's it is that workplane's own normal.
    void place_polestar() {
        const host::Frame frame = oli::sd_inq_wp_frame(*fback_wp1);
        drag_direction = frame.w;
        oli::sd_create_polestar(fback_dist1, {frame.origin, frame.w});
        pers::sd_modify_quickview(fback_dist1);
    }

    void build_coil() {
        // Taken before the variable is set back to 0 below. A distance of -35 along (0, 1, 0)
        // gives (0, -35, 0); `face_chain` uses only its sign along the start face.
        const host::gpnt3d drag = drag_direction * *fback_dist1;
        remove_feedback();
        fback_dist1.store(0);
        attempt([&] {
            // `fback_wp1` can hold a workplane that did not come from a start point, so a drag can
            // arrive without one.
            if (!startface) throw Refused{"Select a start point on the part first !"};
            go_around_rectangle(box, {*startface, *startpnt, drag}, {*climbdir, *piperad, *pitch, *turns});
        });
        // The start is used up whether or not the coil was built. `box` and the part stay, so
        // another coil needs only a new start point and drag.
        startface.reset();
        startpnt.clear();
    }

    // The polestar and quickview go even when there is no feedback, as they may belong to a
    // workplane of the user's.
    void remove_feedback() {
        oli::sd_delete_polestar(fback_dist1);
        pers::sd_delete_quickview(fback_dist1);
        if (!feedback) return;
        // Cleared only if it holds the dialog's own workplane; one that the user chose stays in
        // the variable.
        if (fback_wp1.get() == feedback) fback_wp1.clear();
        // `feedback` is emptied before the workplane is discarded, so a later call cannot discard
        // it a second time.
        host::discard(*std::exchange(feedback, std::nullopt));
    }

    // The part is enabled only once a direction is there, because `accept_part` dereferences
    // `climbdir` to measure it.
    var::Direction climbdir{*this,
                            {.name = "climbdir",
                             .title = "Climb Dir",
                             .prompt = "Select climb direction",
                             .arrow = true,
                             .after_input = [this] { rectpart.enable(); },
                             .refreshes = {"rectpart"}}};
    var::Part rectpart{*this,
                       {.name = "rectpart",
                        .title = "Part",
                        .enabled = false,
                        .check = pers::check_contents_modifiable,
                        .after_input = &PipeAroundBox::accept_part,
                        .next_if_empty = {"rectpart"}}};
    var::Number piperad{*this,
                        {.name = "piperad",
                         .title = "Radius",
                         .initial = default_piperad,
                         .proposals = {10, 15, 20, 25, 30},
                         .length = true,
                         .after_input = &PipeAroundBox::accept_radius,
                         .refreshes = {"pitch"}}};
    var::Number turns{
        *this,
        {.name = "turns", .title = "Turns", .initial = default_turns, .after_input = &PipeAroundBox::accept_turns}};
    // The initial 20 is twice `default_piperad`, the same value that `accept_radius` would store.
    var::Number pitch{*this, {.name = "pitch", .title = "Pitch", .initial = 20}};
    var::Point3d startpnt{*this,
                          {.name = "startpnt",
                           .title = "Start Pnt",
                           .prompt = "Select start point",
                           .after_input = &PipeAroundBox::accept_start,
                           .refreshes = {"fback_wp1"}}};
    // Hidden until `accept_start` has a section to show.
    var::Workplane fback_wp1{*this,
                             {.name = "fback_wp1",
                              .title = "Fback_Wp1",
                              .visible = false,
                              .holds_profile = true,
                              .after_input = &PipeAroundBox::place_polestar}};
    // The distance is signed: its sign chooses the way round the box, and `build_coil` sets it
    // back to 0 for the next drag.
    var::Drag fback_dist1{*this,
                          {.name = "fback_dist1",
                           .title = "Fback_Dist1",
                           .visible = false,
                           .quickview = [this] { return fback_wp1.get(); },
                           .after_input = &PipeAroundBox::build_coil,
                           .refreshes = {"startpnt"}}};

    RoundedBox box;                           ///< Without faces until a part is accepted.
    std::optional<FaceRecord> startface;      ///< There while a start point waits for its drag.
    std::optional<host::Workplane> feedback;  ///< Made for the last start point; `fback_wp1` may be one of the user's.
    // Set by `place_polestar` and read by `build_coil`, which removes the feedback workplane
    // before the coil is built.
    host::gpnt3d drag_direction;
};

}  // namespace

void define_pipe_around_box() {
    host::define_dialog<PipeAroundBox>({.name = "orv_pipe_around_box",
                                        .title = "Pipe around box",
                                        .marks_enabled = true,
                                        .empty_help = true,
                                        // What a run keeps besides its variables: its own cells, then the framework's.
                                        .cells = {"sides",
                                                  "blends",
                                                  "dirlist",
                                                  "totlen",
                                                  "startface",
                                                  "polestar1",
                                                  "dirpoint",
                                                  "our_assy",
                                                  "wirepart",
                                                  "pipepart",
                                                  "lastpnt",
                                                  "lasttang",
                                                  "spline_list",
                                                  "pers::variable-keywords",
                                                  "pers::prompt-variable-keyword",
                                                  "pers::last-entered-variable",
                                                  "pers::disabled-input",
                                                  "pers::disabled-variables",
                                                  "pers::dynamic-variables-visibility",
                                                  "pers::drag-offsets",
                                                  "pers::feedback-data",
                                                  "pers::proposals-plist",
                                                  "pers::fback_dist1-quickview",
                                                  "pers::subaction-flag",
                                                  "pers::enable-must-variable-check",
                                                  "pers::enable-defer-transition-form-p",
                                                  "pers::block-dialog-callback-p",
                                                  "pers::precondition-ok",
                                                  "pers::precondition-message"}});
}

}  // namespace orv_cv
