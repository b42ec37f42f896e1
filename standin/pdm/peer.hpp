#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/dde.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// Stands for WorkManager at the other end of the DDE conversations. It knows its load macro only once the macro file
/// was input, and delivers a part after its reply.
class Peer : public Service<Peer> {
public:
    Peer();

    std::optional<oli::DdeChannel> open(std::string_view service, std::string_view topic);
    bool execute(oli::DdeChannel channel, std::string_view command);
    std::optional<std::string> request(oli::DdeChannel channel, std::string_view item) const;
    void close(oli::DdeChannel channel) { channels_.erase(channel); }

    /// Loads what it has promised, under the command "DB_AIP_LOAD".
    void deliver();

    /// Makes it answer only so many more conversations; with 0 it is switched off.
    void answer_only(int conversations) { conversations_left_ = conversations; }
    const std::vector<std::string>& received() const { return received_; }
    bool in_conversation() const { return !channels_.empty(); }

private:
    bool promise(std::string_view name);
    void input_macros(const std::string& file);

    std::optional<int> conversations_left_;
    std::set<oli::DdeChannel> channels_;
    int last_channel_ = 0;
    std::set<std::string> macros_;
    std::optional<std::string> result_;
    std::vector<std::string> promised_files_;
    std::vector<std::string> received_;
};

}  // namespace standin
