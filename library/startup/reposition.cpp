/*
 * Lets the user move one part with a positioning control, as a subaction that other dialogs start.
 * The part is chosen once at the start, and the control asks for it through a callback. Both
 * buttons run through the same ending, which leaves the choice in a global for the caller.
 */
#include "library/startup/reposition.hpp"

#include "host/guarded_call.hpp"
#include "host/modification.hpp"
#include "host/objects.hpp"
#include "host/variables.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"

namespace orv_cv {
namespace {

using namespace host::var;

constexpr host::Global<bool> accepted{"ok"};

class Reposition : public host::Dialog {
    void initial_action() override {
        // The placing dialog's reposition button sets this global before it starts the subaction.
        // When it is unset, the current part is taken.
        const std::optional<host::Object> given = global::starred_lastobj.get();
        a_part.store(given ? given : oli::sd_inq_curr_part());
    }

    void ok_action() override {
        host::silently([this] { pers::set_path_modified(pers::Aspect::instance, *a_part); });
    }

    void end(bool with_accept) {
        // Both buttons end the dialog as ok, so only this global tells accept from abort. It is
        // set first, to be in place when the dialog ends.
        accepted.set(with_accept);
        frame2::terminate(*this, host::DialogEnd::ok);
    }

    Part a_part{*this,
                {.name = "a_part",
                 .title = text(Message::part),
                 .visible = false,
                 .required = true,
                 .check = pers::check_instance_modifiable}};
    Positioning positioning{*this,
                            {.name = "positioning", .title = "Positioning", .moves = [this] { return a_part.get(); }}};
    Separator title_185{*this, {.name = "title-185"}};
    Push accept{*this, {.name = "accept", .title = "Accept", .action = [this] { end(true); }}};
    Push abort{*this, {.name = "abort", .title = "Abort", .action = [this] { end(false); }}};
};

}  // namespace

void define_cx_reposition() {
    host::define_dialog<Reposition>({.name = "cx_reposition",
                                     .title = "Cx_Reposition",
                                     .kind = host::DialogKind::subaction,
                                     .completion_button = true,
                                     .marks_optional = true});
}

}  // namespace orv_cv
