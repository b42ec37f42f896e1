/*
 * Talks to WorkManager over DDE, one short conversation at a time. check_workmanager_macro makes
 * sure that the load macro is known, and kw_ask_wm_cx then sends the request for a part. The name
 * asked for, the result file and the reply are left in host globals, and cx_part_not_found reads
 * the name back from there for its report.
 */
#include "library/common/workmanager.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "host/dde.hpp"
#include "host/files.hpp"
#include "host/functions.hpp"
#include "host/messages.hpp"
#include "host/strings.hpp"
#include "library/common/globals.hpp"
#include "library/common/messages.hpp"

namespace orv_cv {
namespace {

constexpr host::Global<std::string> libpartname_asked{"*libpartname*"};
constexpr host::Global<std::string> tmpdir{"tmpdir"};
constexpr host::Global<std::string> tmpfile{"tmpfile"};
constexpr host::Global<host::Value> result{"result"};
constexpr host::Global<bool> wm_part_not_found{"wm_part_not_found"};
constexpr host::Global<bool> check_if_macro_loaded{"*kw-check-if-wm-macro-loaded*"};

constexpr std::string_view load_macro = "orv_load_kw_part";

// Owns its channel: it is opened with the object and closed by the destructor, and copying is
// deleted because two owners would close the same channel twice. When no channel could be opened,
// execute does nothing and request answers nothing, so a caller may use both without asking first.
class Conversation {
public:
    Conversation() = default;
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;
    ~Conversation() {
        if (channel_) oli::sd_dde_close(*channel_);
    }

    bool is_open() const { return channel_.has_value(); }
    void execute(const std::string& command) const {
        if (channel_) oli::sd_dde_execute(*channel_, command);
    }
    std::optional<std::string> request(std::string_view item) const {
        return channel_ ? oli::sd_dde_request(*channel_, item) : std::nullopt;
    }

private:
    std::optional<oli::DdeChannel> channel_ = oli::sd_dde_initiate("HP_WORKMANAGER", "GENERAL");
};

/// A conversation of at most one command. Says so when WorkManager does not answer.
bool converse(const std::optional<std::string>& command) {
    // Without a command this only tests whether a channel can be opened.
    const Conversation conversation;
    if (command) conversation.execute(*command);
    if (!conversation.is_open()) oli::sd_display_message(text(Message::workmanager_silent));
    return conversation.is_open();
}

std::string new_result_file() {
    tmpdir.set(oli::sd_inq_temp_dir());
    tmpfile.set(oli::sd_gen_unique_filename(tmpdir.value() + "/"));
    return tmpfile.value();
}

bool lists_load_macro(const std::string& file) {
    // A list that was not written counts as one without the macro, so the caller goes on to load
    // it.
    if (!oli::sd_inq_file_status(file)) return false;
    // Whole lines are compared with a lower-case name, so "ORV_LOAD_KW_PART" followed by a
    // carriage return matches only after both changes.
    const std::string names = oli::sd_string_downcase(oli::sd_string_replace(host::read_text_file(file), "\r", ""));
    return std::ranges::count(oli::sd_string_split(names, "\n"), load_macro) > 0;
}

// Only the first word counts, and it has to be a number to its last character: "0 abc" and "0.0"
// pass, "0x" and "1" do not. In an empty reply nothing is parsed, and number keeps its starting
// value 1, which makes the answer false.
bool begins_with_zero(const std::string& reply) {
    const std::string words = oli::sd_string_trim(reply);
    const char* end = words.data() + std::min(words.find_first_of(" \t\r\n"), words.size());
    double number = 1;
    return std::from_chars(words.data(), end, number).ptr == end && number == 0;
}

}  // namespace

bool check_workmanager_name(const std::string& libpartname) {
    // Taking each character as unsigned keeps bytes from 0x80 up, such as those of an umlaut, from
    // being negative and so counting as control characters.
    const bool safe =
        std::ranges::none_of(libpartname, [](unsigned char c) { return c == '\'' || c < ' ' || c == 0x7F; });
    if (!safe) oli::sd_display_message(text(Message::workmanager_request_failed));
    return safe;
}

bool check_workmanager_macro() {
    if (!converse(std::nullopt)) return false;
    const std::string list_file = new_result_file();
    // At nil the macro is taken as loaded and no list is asked for.
    if (check_if_macro_loaded.is_nil()) return true;
    if (!converse("LIST_MACRO_NAMES  '" + list_file + "' ")) return false;
    if (lists_load_macro(list_file)) return true;

    const std::string macro_file = global::cv_path.get().value_or("") + "/wm_cx.mac";
    if (oli::sd_inq_file_status(macro_file)) return converse("INPUT '" + macro_file + "' ");
    oli::sd_display_message(text(Message::macro_file_missing) + "\n\n" + text(Message::restore_macro_file));
    return false;
}

host::Value kw_ask_wm_cx(const std::string& libpartname) {
    if (!check_workmanager_name(libpartname)) return {};
    libpartname_asked.set(libpartname);
    const std::string file = new_result_file();
    wm_part_not_found.set_nil();
    std::optional<std::string> reply;
    {
        // The result is asked for on the same channel that ran the command. The block closes it
        // before the reply is looked at, so it is not held open while a message is shown.
        const Conversation conversation;
        conversation.execute(std::string{load_macro} + " '' '" + libpartname + "' '" + file + "'");
        reply = conversation.request("DISPLAY_RESULT");
    }
    result.set(reply ? host::Value(*reply) : host::Symbol{":error"});
    // A request without a reply leaves :error in the global and is not reported here; only a reply
    // of zero is taken as a missing part.
    return reply && begins_with_zero(*reply) ? cx_part_not_found(0) : host::Value();
}

host::Value cx_part_not_found(int code) {
    std::string report = text(Message::workmanager_request_failed);
    if (code == 0) {
        report = text(Message::part_not_found) + "\n\n" + libpartname_asked.get().value_or("");
        if (global::cx_part.is_true()) report += "\n\n" + text(Message::ask_the_librarian);
    }
    oli::sd_display_message(report);
    // ask_workmanager sets cx_part to true before its request, so for that caller the report ends
    // with the message and from_wm_back is not called.
    return global::cx_part.is_nil() ? host::call_function("from_wm_back", {1}) : host::Value();
}

}  // namespace orv_cv
