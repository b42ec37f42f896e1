#pragma once

#include <variant>
#include <vector>

#include "host/functions.hpp"
#include "host/geometry.hpp"
#include "host/handles.hpp"

// The commands that make and change solids. One that fails throws and leaves the model as it was. A part that has
// changed has new faces and edges.
namespace host {

struct Sweep {
    Object blank_part;  ///< Receives the solid.
    Workplane wp;       ///< Its profile lies across the spine's start, and stays.
    /// One edge, or all edges of a wire part, of which each goes on smoothly from the end of another.
    std::variant<Edge, Object> spine;
};

}  // namespace host

namespace elan_ui {

// The same command before release 19 and from then on. It fails when the spine bends tighter than the profile allows.
void general_sweep_add(const host::Sweep& sweep);
void general_sweep_dia(const host::Sweep& sweep);

}  // namespace elan_ui

namespace host {

/// Sweeps with the command that the host's release has.
inline void general_sweep(const Sweep& sweep) {
    constexpr double first_with_dia = 19;
    const auto release = call_function("get_creo_version").as<double>();
    release < first_with_dia ? elan_ui::general_sweep_add(sweep) : elan_ui::general_sweep_dia(sweep);
}

}  // namespace host

namespace elan {

/// Adds what the profile leaves along the workplane's normal to the part. The profile stays.
void extrude(host::Object part, host::Workplane workplane, double distance);

/// Copies in a row, in the source's owner. The first lies one offset from the source.
struct PartArray {
    host::Object source;
    double count;  ///< Fails unless it is a whole number from 1 to 10,000.
    host::gpnt3d direction;
    double offset;
};
std::vector<host::Object> create_multiple_pa_array(const PartArray& array);

/// Makes one solid of the blank and the tools, and deletes the tools.
void unite_3d(host::Object blank, const std::vector<host::Object>& tools);

}  // namespace elan

namespace qualifiers {

/// Moves a planar face out of its solid by a distance above zero.
void offset(host::Face face, double distance);

}  // namespace qualifiers
