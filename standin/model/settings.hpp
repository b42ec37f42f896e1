#pragma once

#include <cstdint>

#include "host/workplanes.hpp"
#include "standin/system/service.hpp"

namespace standin {

/// What new things in the model start from. Checkpoints leave it alone.
struct ModelSettings : Service<ModelSettings> {
    double coord_sys_size = 20;
    std::uint32_t coord_sys_colour = 0x808080;
    ppg_ui::GeometryMode geometry_mode = ppg_ui::GeometryMode::real;
};

}  // namespace standin
