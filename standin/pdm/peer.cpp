/*
 * Answers a conversation in text commands. A caller opens a channel, executes commands on it, and
 * requests the result that the last one left. A load command only notes the file of the part;
 * deliver loads the noted files later, outside the conversation. The load command works only after
 * an input command has read a file that defines its macro.
 */
#include "standin/pdm/peer.hpp"

#include <sstream>
#include <utility>

#include "host/files.hpp"
#include "host/functions.hpp"
#include "host/modelling.hpp"
#include "host/strings.hpp"
#include "standin/pdm/vault.hpp"
#include "standin/system/commands.hpp"
#include "standin/system/text.hpp"
#include "standin/ui/screen.hpp"

namespace standin {
namespace {

/// A word and its arguments, each between single quotes.
struct Request {
    std::string word;
    std::vector<std::string> arguments;
};

std::optional<Request> parse(std::string_view command) {
    const std::vector<std::string> pieces = oli::sd_string_split(command, "'");
    // Quotes in pairs give an odd number of pieces, with the arguments at the odd indexes: "input
    // 'a.txt'" splits into the word, a.txt and an empty rest. An even number means an open quote.
    // The odd number also keeps pieces[i + 1] in range below.
    if (pieces.size() % 2 == 0) return std::nullopt;
    Request request{oli::sd_string_downcase(oli::sd_string_trim(pieces[0]))};
    for (std::size_t i = 1; i < pieces.size(); i += 2) {
        // Between and after the arguments only blanks may stand.
        if (!oli::sd_string_trim(pieces[i + 1]).empty()) return std::nullopt;
        request.arguments.push_back(pieces[i]);
    }
    return request;
}

}  // namespace

Peer::Peer() {
    // Promises a part without any conversation, as if it were sent from the vault's side.
    host::define_function("vault-send", [this](const std::string& name) {
        if (!promise(name)) throw host::Error{"The vault has no part " + in_quotes(name) + "."};
    });
}

std::optional<oli::DdeChannel> Peer::open(std::string_view service, std::string_view topic) {
    // An empty conversations_left_ is not equal to 0, so without a limit every conversation with
    // the right names is taken.
    if (service != "HP_WORKMANAGER" || topic != "GENERAL" || conversations_left_ == 0) return std::nullopt;
    if (conversations_left_) --*conversations_left_;
    // Numbers start at 1 and are not used again, so a closed channel cannot be mistaken for a
    // later one.
    return *channels_.insert(oli::DdeChannel{++last_channel_}).first;
}

bool Peer::execute(oli::DdeChannel channel, std::string_view command) try {
    if (!channels_.contains(channel)) return false;
    // Noted before it is parsed, so received also holds commands that are refused.
    received_.emplace_back(command);
    // Otherwise a request after a command without a result would get the answer to an earlier one.
    result_.reset();
    // A command that cannot be parsed becomes an empty word, which matches no branch and is
    // refused.
    const auto [word, arguments] = parse(command).value_or(Request{});
    if (word == "list_macro_names" && arguments.size() == 1) {
        std::string names;
        for (const std::string& macro : macros_) names += oli::sd_string_upcase(macro) + "\r\n";
        host::write_text_file(arguments[0], names);
    } else if (word == "input" && arguments.size() == 1) {
        input_macros(arguments[0]);
    } else if (word == "orv_load_kw_part" && macros_.contains(word) && arguments.size() == 3) {
        // An unknown part is still a command carried out: execute returns true, and the result "0"
        // tells the caller.
        result_ = promise(arguments[1]) ? "1" : "0";
    } else {
        return false;
    }
    return true;
} catch (const host::Error&) {
    return false;
}

std::optional<std::string> Peer::request(oli::DdeChannel channel, std::string_view item) const {
    return channels_.contains(channel) && item == "DISPLAY_RESULT" ? result_ : std::nullopt;
}

void Peer::input_macros(const std::string& file) {
    // Lower case throughout, since parse lowers the command's word too and the two are compared
    // exactly.
    std::istringstream lines{oli::sd_string_downcase(host::read_text_file(file))};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words{line};
        std::string keyword;
        std::string name;
        if (words >> keyword >> name && keyword == "define") macros_.insert(name);
    }
}

bool Peer::promise(std::string_view name) {
    const Vault::Element* element = Vault::get().find_by_name(name);
    // The path is copied, so it stays good if the vault's elements move before the delivery.
    if (element) promised_files_.push_back(element->file);
    return element != nullptr;
}

void Peer::deliver() {
    // The list is emptied before the first load, so a file promised meanwhile waits for the next
    // delivery and none is loaded twice.
    for (const std::string& file : std::exchange(promised_files_, {})) {
        showing_errors([&] {
            const Command command{"DB_AIP_LOAD"};
            frame2_ui::load_package(file);
        });
    }
}

}  // namespace standin

namespace oli {

using standin::Peer;

std::optional<DdeChannel> sd_dde_initiate(std::string_view service, std::string_view topic) {
    return Peer::get().open(service, topic);
}

bool sd_dde_execute(DdeChannel channel, std::string_view command) {
    return Peer::get().execute(channel, command);
}

std::optional<std::string> sd_dde_request(DdeChannel channel, std::string_view item) {
    return Peer::get().request(channel, item);
}

void sd_dde_close(DdeChannel channel) {
    Peer::get().close(channel);
}

}  // namespace oli
