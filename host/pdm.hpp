#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/handles.hpp"

// The database ZovedErudozu. These calls do not throw: `sd_db_errors` tells why the last one gave nothing.
namespace oli {

struct ByElid {
    std::string database_elid;
};

struct ByName {
    std::string identifier;
    std::string database_type;
    std::optional<std::string> database_part_elid;  ///< The masterdata that the element belongs to.
};

using DbElement = std::variant<ByElid, ByName>;

bool sd_db_element_exists(const DbElement& element);

/// Loads under the root and answers the new objects.
std::vector<host::Object> sd_db_element_load(const DbElement& element);

std::string sd_db_errors();

}  // namespace oli
