#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversations with another program. None of these throws: nothing, or false, stands for the host's error marker.
namespace oli {

enum class DdeChannel : int {};

std::optional<DdeChannel> sd_dde_initiate(std::string_view service, std::string_view topic);
bool sd_dde_execute(DdeChannel channel, std::string_view command);
std::optional<std::string> sd_dde_request(DdeChannel channel, std::string_view item);
void sd_dde_close(DdeChannel channel);

}  // namespace oli
