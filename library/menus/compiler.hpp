#pragma once

#include <optional>
#include <string>

#include "library/catalogue/reader.hpp"

namespace orv_cv {

/// Compiles a catalogue that was read from the path and has passed its check, for the slot. Answers the path of the
/// menu file, in the temporary folder; or shows a message and answers nothing when the header is incomplete.
std::optional<std::string> process_now(const Catalogue& catalogue, const std::string& path, int catalogue_slot);

}  // namespace orv_cv
