#pragma once

#include <cstdint>
#include <optional>

#include "host/geometry.hpp"
#include "host/handles.hpp"
#include "host/wires.hpp"

// A hose is a part with the attribute CV_FLEX_PIPE, which holds its diameters "DO" and "DI". Each of its end faces may
// have CV_FLEX_TLEN, whose "TLEN1" or "TLEN2" is the length of the spline's tangent there.
namespace orv_cv {

inline constexpr const char* pipe_attribute = "CV_FLEX_PIPE";
inline constexpr const char* tangent_attribute = "CV_FLEX_TLEN";

struct Hose {
    host::Object part;
    double dia_o;
    std::optional<double> dia_i;
    std::optional<std::uint32_t> usecolor;

    bool may_be_hollow() const { return dia_i && *dia_i < dia_o; }
};

bool is_hose(host::Object part);

/// Nothing, after a message, unless the part is a hose with two round ends.
std::optional<Hose> recognise_hose(host::Object part);

/// A place on a hose's axis, and the direction in which the hose runs there.
struct HoseEnd {
    host::gpnt3d point;
    links_ui::Tangent tangent;
};

/// The hose runs from the fitting's port to the end that stays.
struct HoseEnds {
    HoseEnd port;
    HoseEnd kept;
};

/// Takes the end that is nearer to the fitting as its port. Throws when the ends cannot be made out.
HoseEnds get_close_endpnt(host::Object fitting, const Hose& hose);

}  // namespace orv_cv
