#pragma once

#include <cstdint>
#include <optional>

#include "host/handles.hpp"

// The colour of a part's contents, as 0xRRGGBB.
namespace oli {

/// Nothing when the part has not been given one.
std::optional<std::uint32_t> sd_inq_part_color(host::Object part);

}  // namespace oli

namespace elan_ui {

void set_part_base_color(host::Object part, std::uint32_t rgb);

}  // namespace elan_ui
