#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oli {

struct Version {
    int major;
};
Version sd_inq_version();

std::optional<std::string> sd_sys_getenv(std::string_view name);

/// Starts a program without a shell and never waits for it. Double quotes group the words of the command line.
/// A missing program is no error: the answer is false.
bool sd_sys_background_job(std::string_view command_line);

}  // namespace oli
