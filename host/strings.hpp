#pragma once

#include <string>
#include <string_view>
#include <vector>

// All texts are UTF-8.
namespace oli {

/// Removes blanks, tabs and line ends from both ends.
std::string sd_string_trim(std::string_view text);

std::string sd_string_downcase(std::string_view text);
std::string sd_string_upcase(std::string_view text);

/// Keeps empty pieces, so there is always one more piece than there are separators.
std::vector<std::string> sd_string_split(std::string_view text, std::string_view separator);

/// Replaces every occurrence in one pass. An empty pattern changes nothing.
std::string sd_string_replace(std::string_view text, std::string_view pattern, std::string_view replacement);

/// Only "*" is special: it stands for any run of characters.
bool sd_string_match_pattern_p(std::string_view pattern, std::string_view text);

}  // namespace oli
