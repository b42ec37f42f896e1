#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/globals.hpp"
#include "library/catalogue/reader.hpp"

namespace orv_cv {

namespace global {
/// The catalogue file that was last given to the generator.
inline constexpr host::Global<std::string> use_this_ccf{"use_this_ccf"};
}  // namespace global

/// Reads the file, lists its faults in the output box and, if verbose, reports its header and its counts of cells.
/// Answers the catalogue only when it has no fault. Throws when the file cannot be read.
std::optional<Catalogue> checked_catalogue(const std::string& path, bool verbose);

/// The same, for callers in the host's language.
bool check_now(const std::string& path, bool verbose);

/// The line of `use_this_ccf` for the parts of a submenu's name.
int find_linenr_in_file(const std::vector<std::string>& name_parts);

}  // namespace orv_cv
