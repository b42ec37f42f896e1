/*
 * Keeps a list of handler names for each event and calls them when the event is raised. Lisp gives
 * an event as a number, which is turned back into the event before the shared subscribe and
 * unsubscribe functions edit the list. The constructor must run before Lisp can use the variables
 * and functions that it defines.
 */
#include "standin/system/events.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "host/functions.hpp"
#include "host/globals.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

constexpr std::array<std::pair<oli::Event, const char*>, 3> event_variables{{
    {oli::Event::terminate, "oli::*sd-terminate-event*"},
    {oli::Event::interactive, "oli::*sd-interactive-event*"},
    {oli::Event::change_object_tree, "oli::*sd-change-object-tree-event*"},
}};

// In Lisp an event is its place in that table.
oli::Event event_numbered(int number) {
    if (number < 0 || number >= std::ssize(event_variables)) throw host::Error{"There is no such event."};
    return event_variables[static_cast<std::size_t>(number)].first;
}

template <class T>
bool contains(const std::vector<T>& items, const T& item) {
    return std::ranges::find(items, item) != items.end();
}

}  // namespace

Events::Events() {
    int number = 0;
    for (const auto& [event, variable] : event_variables) {
        // Terminate becomes 0, interactive 1 and change_object_tree 2: the table's order sets
        // them.
        host::setq(variable, number++);
        host::call_function("export", {host::Symbol{variable}, "OLI"});
    }
    host::define_function("oli::sd-subscribe-event", [](int event, const host::Symbol& handler) {
        oli::sd_subscribe_event(event_numbered(event), handler.name);
    });
    host::define_function("oli::sd-unsubscribe-event", [](int event, const host::Symbol& handler) {
        oli::sd_unsubscribe_event(event_numbered(event), handler.name);
    });
}

void Events::raise(oli::Event event) {
    if (contains(raising_, event)) return;
    raising_.push_back(event);
    // A copy, since a handler may change the subscriptions.
    for (const std::string& handler : std::vector{handlers(event)}) {
        // A handler that an earlier one unsubscribed is skipped, and one added meanwhile waits for
        // the next raise.
        if (contains(handlers(event), handler)) showing_errors([&] { host::call_function(handler); });
    }
    // An error that escaped the loop would skip this and leave the event ignored from then on.
    raising_.pop_back();
}

}  // namespace standin

void oli::sd_subscribe_event(Event event, std::string_view handler) {
    std::vector<std::string>& handlers = standin::Events::get().handlers(event);
    // A repeated subscription keeps the first one's place.
    if (!standin::contains(handlers, std::string{handler})) handlers.emplace_back(handler);
}

void oli::sd_unsubscribe_event(Event event, std::string_view handler) {
    std::erase(standin::Events::get().handlers(event), handler);
}
