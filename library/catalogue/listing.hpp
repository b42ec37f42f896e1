#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/globals.hpp"

namespace orv_cv {

namespace global {
/// The folder of the general catalogues. The cache of every slot lies in it.
inline constexpr host::Global<std::string> ccflistdir{"ccflistdir"};
}  // namespace global

/// The catalogues of a folder as `*global_templist*` holds them: their names, and each name with its path.
using CatalogueList = std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>>;

/// The folder's .ccf files whose names begin with `ccffilesprefix`, last first. No folder has none.
CatalogueList make_ccffiles_list(const std::optional<std::string>& folder);

/// The list of `ccflistdir`, or else what the add-on's `read_the_ccffile` answers for the first of that list.
host::Value read_first_default_ccf(bool deliver_list);

/// The file's name without its folder, and without a final ".ccf" in any case.
std::string catalogue_name(const std::string& path);

}  // namespace orv_cv
