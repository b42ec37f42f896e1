#pragma once

#include <string>

#include "host/value.hpp"

// The conversations with WorkManager.
namespace orv_cv {

/// The name stands between single quotes in a command, so a quote or a control character could change that command.
/// Says so when it has one.
bool check_workmanager_name(const std::string& libpartname);

/// Makes sure that WorkManager answers and knows the load macro, and says so when it cannot.
bool check_workmanager_macro();

/// Asks for a part, which turns up in the model some time later. A part that WorkManager lacks is reported.
host::Value kw_ask_wm_cx(const std::string& libpartname);

/// Reports the last request: as a missing part for the code 0, and as failed for any other.
host::Value cx_part_not_found(int code);

}  // namespace orv_cv
