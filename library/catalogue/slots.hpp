#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "host/value.hpp"

// A catalogue is generated for a slot, `ccf_code`, and most slots remember their last one in two globals.
namespace orv_cv::slot {

inline constexpr int general = 1;
inline constexpr int terminals = 3;  ///< Its menus hand packages to a loading dialog of their own.
inline constexpr int second_folder = 30;
inline constexpr int favourites = 33;
inline constexpr int dummy = 99;

/// `ccf_code` compared as a number, as settings outside may write it: 1.0 is slot 1. What is no whole number matches
/// no slot, and neither does 0.
inline int of(const host::Value& code) {
    const auto* whole = code.get_if<std::int64_t>();
    const auto* real = code.get_if<double>();
    const double number = whole ? static_cast<double>(*whole) : (real ? *real : 0);
    return std::trunc(number) == number && std::abs(number) <= 1e9 ? static_cast<int>(number) : 0;
}

/// The name of the global for the slot's catalogue file, if it has one.
inline std::optional<std::string> file_global(int slot) {
    if ((slot < 1 || slot > 9) && slot != second_folder) return std::nullopt;
    return "jd_current_ccf_" + std::to_string(slot);
}

/// The name of the global for the slot's main menu, if it has one.
inline std::optional<std::string> main_menu_global(int slot) {
    if (slot == general) return "curr_elib_name";
    if (slot == dummy) return "curr_dummylib_name";
    if (file_global(slot)) return "curr_lib" + std::to_string(slot) + "_name";
    return std::nullopt;
}

}  // namespace orv_cv::slot
