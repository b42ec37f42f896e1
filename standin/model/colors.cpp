/*
 * Reads and sets the colour in a part's body, which all instances of the part share; a body
 * without one answers nullopt.
 */
#include "host/colors.hpp"

#include "standin/model/edits.hpp"

using standin::Model;
using standin::PartBody;

std::optional<std::uint32_t> oli::sd_inq_part_color(host::Object part) {
    return Model::get().at(part).body<PartBody>().colour;
}

void elan_ui::set_part_base_color(host::Object part, std::uint32_t rgb) {
    Model::command("set_part_base_color", [&](Model& model) {
        standin::edit_body<PartBody>(model, part, [&](PartBody& body) { body.colour = rgb; });
    });
}
