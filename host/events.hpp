#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oli {

enum class Event {
    terminate,           ///< `*SD-TERMINATE-EVENT*`: the host ends.
    interactive,         ///< `*SD-INTERACTIVE-EVENT*`: the host is about to wait for input.
    change_object_tree,  ///< `*SD-CHANGE-OBJECT-TREE-EVENT*`: raised inside the command, once its change is whole.
};

/// The handler is a function's name, looked up at each event. Subscribing twice counts once.
void sd_subscribe_event(Event event, std::string_view handler);

/// Safe at any time: from the handler itself, and for one that is not subscribed.
void sd_unsubscribe_event(Event event, std::string_view handler);

/// The names of the commands that are running now, outermost first.
std::vector<std::string> sd_inq_curr_cmds();

}  // namespace oli
