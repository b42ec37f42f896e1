#pragma once

#include <string>
#include <string_view>

namespace orv_cv {

/// The text as it must stand between double quotes in source of the host's language.
inline std::string escaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result;
}

}  // namespace orv_cv
