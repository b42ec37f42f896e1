#include "library/wm_placement/hand_over.hpp"

#include <algorithm>

#include "host/dialog.hpp"
#include "host/events.hpp"
#include "host/input.hpp"
#include "host/objects.hpp"
#include "host/strings.hpp"
#include "library/common/globals.hpp"
#include "library/common/object_tree.hpp"

namespace orv_cv {
namespace {

using host::Object;
using oli::Event;

constexpr host::Global<int> camehere{"*camehere*"};  ///< The interactive events since the request.
constexpr host::Global<bool> ask_new_objects{"ask_new_objects"};
constexpr host::Global<std::vector<Object>> highlevel{"highlevel"};  ///< New objects that are still to be looked at.
constexpr host::Global<bool> callagain{"callagain"};
constexpr host::Global<std::string> dialogname{"dialogname"};

constexpr int first_event_to_look = 3;
constexpr int last_event_to_look = 10;
constexpr const char* placing_dialog = "after_wm_repos_cx_wo_loading";

bool is_worth_placing(Object object) {
    if (!oli::sd_inq_obj_exists_p(object)) return false;
    return oli::sd_inq_assembly_p(object) ? !parts_of(object).empty() : !oli::sd_inq_empty_part_p(object);
}

/// The load goes on whatever happens here, and what it brings is only not placed when the snapshot fails, so that
/// failure is not shown. A refused snapshot leaves the snapshot nil, and no watch: against an empty snapshot the user's
/// own objects would pass for new.
void start_tree_watch() {
    if (take_snapshot(ShowFailure::no)) {
        oli::sd_subscribe_event(Event::change_object_tree, "orv_obj_tree_changed");
    } else {
        global::oldasses.set_nil();
        oli::sd_unsubscribe_event(Event::change_object_tree, "orv_obj_tree_changed");
    }
}

void end_interactive_watch() {
    oli::sd_unsubscribe_event(Event::interactive, "inter1");
    ask_new_objects.set(true);
    global::kw_norm_part.set(false);
}

/// Starts the placing dialog for an object that WorkManager has just brought.
void deliver(Object object, bool deferred) {
    global::delivered.set(object);
    if (deferred) {
        oli::sd_put_buffer(std::string{"ORV_CV::"} + placing_dialog);
    } else {
        oli::sd_call_dialog(placing_dialog);
    }
}

void give_up() {
    end_interactive_watch();
    if (!callagain.is_true()) return;
    callagain.set(false);
    if (const auto dialog = dialogname.get()) oli::sd_call_dialog(*dialog);
}

/// One for each event. The model is asked only until it has shown something new.
std::optional<Object> next_new_object() {
    std::vector<Object> waiting =
        ask_new_objects.is_nil() ? highlevel.get().value_or(std::vector<Object>{}) : new_objects();
    if (waiting.empty()) {
        highlevel.set_nil();
        return std::nullopt;
    }
    highlevel.set({waiting.begin() + 1, waiting.end()});
    ask_new_objects.set(false);
    return waiting.front();
}

void interactive_came() {
    const int event = camehere.get().value_or(0) + 1;
    camehere.set(event);
    if (event < first_event_to_look) return;
    if (event > last_event_to_look) return give_up();

    const std::optional<Object> object = next_new_object();
    if (!object) return;
    global::lastobj.set(*object);
    if (!is_worth_placing(*object)) return;
    if (global::kw_norm_part.is_true() && !oli::sd_inq_assembly_p(*object)) {
        oli::sd_call_dialog("after_wm_repos_new");
    } else {
        end_interactive_watch();
        deliver(*object, false);
    }
}

}  // namespace

bool get_ready_bef_wm_loading() {
    return oli::sd_call_dialog("get_ready_bef_wm_loading_dialog");
}

void define_get_ready_bef_wm_loading_dialog() {
    host::define_instant_dialog({.name = "get_ready_bef_wm_loading_dialog", .title = "Get_Ready_Bef_Wm_Loading_Dialog"},
                                start_tree_watch);
}

void orv_obj_tree_changed() {
    const std::vector<Object> found = new_objects();
    const auto first = std::ranges::find_if(found, is_worth_placing);
    if (first == found.end()) return;
    const Object object = *first;
    global::lastobj.set(object);

    oli::sd_unsubscribe_event(Event::change_object_tree, "orv_obj_tree_changed");
    if (std::ranges::count(oli::sd_inq_curr_cmds(), "DB_AIP_LOAD", oli::sd_string_upcase) == 0) return;
    deliver(object, !oli::sd_inq_assembly_p(object));
}

bool start_interactive_watch() {
    if (!take_snapshot()) return false;
    camehere.set(0);
    ask_new_objects.set(true);
    highlevel.set_nil();
    oli::sd_subscribe_event(Event::interactive, "inter1");
    return true;
}

bool inter1() {
    return oli::sd_call_dialog("interactive_came");
}

void define_interactive_came() {
    host::define_instant_dialog({.name = "interactive_came", .title = "Interactive_Came"}, interactive_came);
}

}  // namespace orv_cv
