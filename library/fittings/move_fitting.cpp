/*
 * Runs the dialog in which a fitting is moved and its hose is rebuilt to follow. A press of the
 * reposition button sets a checkpoint, finds the hose's ends and puts a coordinate system into the
 * fitting at the port. That system travels with the fitting, so after the positioning it tells
 * where the port is; reroute takes it out again and has move_hose build the new hose. Between
 * these steps prepared holds a move under way, and stranded a port that the hose does not reach.
 */
#include "library/fittings/move_fitting.hpp"

#include <utility>
#include <vector>

#include "host/checkpoints.hpp"
#include "host/coordinate_systems.hpp"
#include "host/guarded_call.hpp"
#include "host/input.hpp"
#include "host/modelling.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "host/variables.hpp"
#include "library/common/messages.hpp"
#include "library/fittings/reroute.hpp"

namespace orv_cv {
namespace {

using namespace host::var;
using host::Object;

/// Library fittings are often read-only. Their flags are off only for the commands themselves.
template <class Commands>
bool despite_read_only(Object part, Commands commands) {
    // The flags are read before they are cleared, and put back after the commands. If a command
    // throws, that last step is not reached, so a caller has to return to a checkpoint from before
    // the call when the answer is false, as prepare and finish_move do.
    return host::guarded([&] {
        const bool locked = oli::sd_inq_obj_contents_read_only_p(part);
        const oli::ObjectFlags flags = oli::sd_inq_obj_flags(part);
        if (locked) oli::objflags(part, {});
        commands();
        if (locked) oli::objflags(part, flags);
    });
}

/// Where a hose's end lies once what it is fixed to has gone from one frame to another. The frames have unit axes.
HoseEnd carried(const HoseEnd& end, const host::Frame& from, const host::Frame& to) {
    using oli::sd_vec_cross_product, oli::sd_vec_scalar_product;
    // Splits a vector along the three axes of the old frame and puts it together along those of
    // the new one; the third axis is w x u in both. If u goes from (1,0,0) to (0,1,0) while w
    // stays (0,0,1), the vector (1,0,0) becomes (0,1,0).
    const auto turned = [&](host::gpnt3d v) {
        return to.u * sd_vec_scalar_product(v, from.u) + to.w * sd_vec_scalar_product(v, from.w) +
               sd_vec_cross_product(to.w, to.u) * sd_vec_scalar_product(v, sd_vec_cross_product(from.w, from.u));
    };
    return {to.origin + turned(end.point - from.origin), {turned(end.tangent.direction)}};
}

class MoveFitting : public host::Dialog {
    /// A move for which the hose's ends are known.
    struct Prepared {
        host::CoordSys csys1;  ///< In the fitting, at its port: it travels with the fitting.
        HoseEnd kept;
    };

    /// A move that the hose could not follow. The old hose no longer shows where the port is.
    struct Stranded {
        HoseEnds ends;
        host::Frame fitting;
    };

    void show_hose_rows() {
        btitle.show(*move_connected_p);
        connected_hose.show(*move_connected_p);
    }

    void take_fitting() {
        // The noted ends belong to the fitting and hose chosen before, so a new choice of either
        // drops them.
        stranded.reset();
        if (!is_hose(*apart)) return repos_it.show();
        oli::sd_display_message("You may not select a hose !");
        apart.clear();
    }

    void take_hose() {
        stranded.reset();
        hose = recognise_hose(*connected_hose);
        if (!hose) connected_hose.clear();
    }

    void start_move() {
        if (!apart) return;
        const std::optional<host::Checkpoint> before = host::guarded(oli::sd_set_model_checkpoint);
        // Without a connected hose the fitting moves alone and only the checkpoint is kept.
        if (!before || (move_connected_p && connected_hose && !prepare(*before))) return;
        // Pushed only when the move can start, so undo finds no entry for a refused one, and
        // finish_move can rely on the last entry being from before its own move.
        recover_state.push_back(*before);
        // This text starts the hidden positioning input, whose hooks then finish the move.
        oli::sd_put_buffer(":POSITIONING");
    }

    /// A positioning typed at the top prompt moves the fitting without its hose. Noting where the hose meets the port
    /// before it lets the next press bring the hose to the port where it is then.
    void note_port_before_typed_move() {
        // When prepared is set, the button began this positioning and csys1 already marks the
        // port. When stranded is set, the earlier note still holds, since it is tied to the
        // fitting's frame of that time and bridges several moves.
        if (prepared || stranded || !move_connected_p || !apart || !connected_hose || !hose) return;
        const std::optional<HoseEnds> ends = host::silently([this] { return get_close_endpnt(*apart, *hose); });
        // The ends and the frame have to be from the same moment, as carried works from the
        // difference between this frame and a later one.
        if (ends) stranded = {*ends, oli::sd_inq_obj_frame(*apart)};
    }

    // The nearer end of the hose is the port only while the hose still reaches the fitting. After
    // a move without it, the noted port is carried along with the fitting instead; the kept end
    // has not moved.
    HoseEnds ends_now() const {
        if (!stranded) return get_close_endpnt(*apart, *hose);
        return {carried(stranded->ends.port, stranded->fitting, oli::sd_inq_obj_frame(*apart)), stranded->ends.kept};
    }

    bool prepare(host::Checkpoint before) {
        const std::optional<HoseEnds> ends = host::guarded([this] { return ends_now(); });
        if (!ends) return false;
        const auto mark_port = [&] {
            prepared = {elan_ui::pos_create_coordinate_system({*apart, ends->port.point, ends->port.tangent.direction}),
                        ends->kept};
        };
        if (despite_read_only(*apart, mark_port)) return true;
        // mark_port may have filled prepared before a later step failed, such as putting the flags
        // back. The return to the checkpoint takes the coordinate system away, so the handle to it
        // must go too.
        prepared.reset();
        return_to(before);
        oli::sd_display_message("Cannot add c-sys on fitting part !");
        return false;
    }

    /// Takes `csys1` out of the fitting again, and answers between which ends the hose has to run now.
    std::optional<HoseEnds> finish_move() {
        // Emptied first, so a coordinate system is never handled twice. It is also empty after a
        // move without a hose, and then there is nothing to finish.
        const std::optional<Prepared> move = std::exchange(prepared, std::nullopt);
        if (!move || !oli::sd_inq_obj_exists_p(*apart)) return std::nullopt;
        host::Frame port;
        const bool removed = despite_read_only(*apart, [&] {
            // Has to be read before the deletion: this frame is the only record of where the port
            // went.
            port = oli::sd_inq_coord_sys_elem_value(move->csys1);
            elan::delete_3d(move->csys1);
        });
        if (removed) return HoseEnds{{port.origin, {port.w}}, move->kept};
        // Better no move than a fitting that is left changed.
        return_to(recover_state.back());
        return std::nullopt;
    }

    void reroute() {
        const std::optional<HoseEnds> ends = finish_move();
        if (!ends) return;
        if (const std::optional<Object> rebuilt = move_hose(*hose, *ends)) return connected_hose.set(*rebuilt);
        // The fitting stays at its new place though the old hose is still there. With these ends
        // and this frame the next press tries again from the right port, wherever the fitting has
        // gone by then.
        stranded = {*ends, oli::sd_inq_obj_frame(*apart)};
    }

    void undo() {
        // The checkpoint is dropped only after a return that worked, so a failed undo can be
        // repeated.
        if (recover_state.empty() || !return_to(recover_state.back())) return;
        recover_state.pop_back();
        apart.clear();
        connected_hose.clear();
    }

    static bool return_to(host::Checkpoint checkpoint) {
        return host::guarded([=] { oli::sd_return_to_model_checkpoint(checkpoint); });
    }

    void ok_action() override {
        if (apart) host::silently([this] { pers::set_path_modified(pers::Aspect::position, *apart); });
        // The fitting has only changed its place, but the hose was built anew, so its contents are
        // what is marked.
        if (connected_hose)
            host::silently([this] { pers::set_path_modified(pers::Aspect::contents, *connected_hose); });
    }

    std::optional<Hose> hose;
    // Set exactly while csys1 is meant to be in the fitting: from prepare until finish_move.
    std::optional<Prepared> prepared;
    std::optional<Stranded> stranded;
    std::vector<host::Checkpoint> recover_state;  ///< One before each move.

    Toggle move_connected_p{*this,
                            {.name = "move_connected-p",
                             .title = "Keep connected",
                             .initial = true,
                             .after_input = &MoveFitting::show_hose_rows,
                             .refreshes = {"btitle", "connected_hose"}}};
    Subtitle atitle{*this, {.name = "atitle", .title = "Select Fitting to move"}};
    Part apart{*this,
               {.name = "apart",
                .title = "Fitting",
                .prompt = "Select fitting to move",
                .check = pers::check_instance_modifiable,
                .after_input = &MoveFitting::take_fitting,
                .refreshes = {"repos_it"}}};
    Subtitle btitle{*this, {.name = "btitle", .title = "Select Connected Hose", .may_hide = true}};
    Part connected_hose{*this,
                        {.name = "connected_hose",
                         .title = "Hose",
                         .prompt = "Select connected hose to move together",
                         .may_hide = true,
                         .check = pers::check_contents_modifiable,
                         .after_input = &MoveFitting::take_hose}};
    // Reached through the button or by typing. A completed move re-routes the hose; a cancelled
    // one only clears csys1 away and ignores the ends that finish_move answers, so the hose is
    // left as it is.
    Positioning positioning{*this,
                            {.name = "positioning",
                             .title = "Positioning",
                             .visible = false,
                             .moves = [this] { return apart.get(); },
                             .before_input = &MoveFitting::note_port_before_typed_move,
                             .after_input = &MoveFitting::reroute,
                             .cancelled = [this] { finish_move(); },
                             .refreshes = {"connected_hose"}}};
    Push repos_it{
        *this,
        {.name = "repos_it", .title = text(Message::reposition), .visible = false, .action = &MoveFitting::start_move}};
    Separator title_193{*this, {.name = "title-193"}};
    Push undonow{
        *this,
        {.name = "undonow", .title = "Undo", .action = &MoveFitting::undo, .refreshes = {"apart", "connected_hose"}}};
};

}  // namespace

void define_cv_move_fitting() {
    host::define_dialog<MoveFitting>(
        {.name = "cv_move_fitting", .title = "Position Fitting", .marks_optional = true, .marks_enabled = true});
}

}  // namespace orv_cv
