#pragma once

#include <string_view>

namespace oli {

/// Queues text that runs as if typed, when the current step has returned.
void sd_put_buffer(std::string_view text);

/// Starts a dialog when the current step has returned; the name's case does not matter.
/// For an unknown name the host shows an error and answers false.
bool sd_call_dialog(std::string_view name);

}  // namespace oli
