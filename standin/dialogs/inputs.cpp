#include "standin/dialogs/inputs.hpp"

#include <algorithm>
#include <cmath>

#include "host/error.hpp"
#include "host/faces.hpp"
#include "host/objects.hpp"
#include "host/profiles.hpp"
#include "host/selection.hpp"
#include "host/workplanes.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/system/files.hpp"
#include "standin/system/text.hpp"

namespace standin {
namespace {

using host::Error;
using host::gpnt3d;
using host::Value;
using enum host::RowKind;

double number_from(const Value& input) {
    const auto given = input.as<double>();
    if (!std::isfinite(given)) throw Error{"Expected a finite number."};
    return given;
}

bool state_from(const Value& input) {
    if (input == host::Symbol{":on"} || input == host::Symbol{":off"}) return input == host::Symbol{":on"};
    throw Error{"Expected :on or :off, not " + Lisp::print(input) + "."};
}

gpnt3d direction_from(const Value& input) {
    const auto vector = input.as<gpnt3d>();
    if (oli::sd_vec_length(vector) < host::resolution) throw Error{"A direction needs a length."};
    return oli::sd_vec_normalize(vector);
}

host::gpnt2d point_2d_from(const Value& input) {
    const auto point = input.as<host::gpnt2d>();
    if (!oli::sd_inq_curr_wp()) throw Error{"A point x,y needs a current workplane."};
    return point;
}

template <class Item>
Item found(const std::optional<Item>& item, const std::string& kind, const Value& path) {
    if (!item) throw Error{"There is no " + kind + " " + Lisp::print(path) + "."};
    return *item;
}

host::Object object_from(const Value& input, bool (*is_of_kind)(host::Object), const std::string& kind) {
    const auto object = oli::sd_pathname_to_obj(input.as<std::string>());
    return found(object && is_of_kind(*object) ? object : std::nullopt, kind, input);
}

host::Face plane_face_from(const Value& input, const std::function<bool(host::Face)>& prefers) {
    const auto point = input.as<gpnt3d>();
    std::vector<host::Face> faces = oli::get_selection(oli::FacesAt{point});
    std::erase_if(faces,
                  [](host::Face face) { return !std::holds_alternative<k2::Plane>(oli::sd_inq_geo_props(face)); });
    if (faces.empty()) throw Error{"There is no planar face at " + shown(point) + "."};
    const auto preferred = prefers ? std::ranges::find_if(faces, prefers) : faces.end();
    return preferred == faces.end() ? faces.front() : *preferred;
}

}  // namespace

Value value_from(const host::Row& row, const Value& input) {
    switch (row.kind()) {
        case toggle:
            return state_from(input);
        case number:
        case positive_number:
        case drag:
            return number_from(input);
        case point_2d:
            return point_2d_from(input);
        case point_3d:
            return input.as<gpnt3d>();
        case direction:
            return direction_from(input);
        case part:
            return object_from(input, oli::sd_inq_part_p, "part");
        case assembly:
            return object_from(input, oli::sd_inq_assembly_p, "assembly");
        case workplane:
            return found(oli::sd_pathname_to_wp(input.as<std::string>()), "workplane", input);
        case plane_face:
            return plane_face_from(input, row.declaration().prefers);
        default:
            return input.as<std::string>();
    }
}

host::Refusal refusal_of(const host::Row& row, const Value& value) {
    const host::Declaration& declared = row.declaration();
    if (row.kind() == positive_number && value.as<double>() <= 0) {
        return declared.title + " must be a number greater than zero.";
    }
    if (row.kind() == range && std::ranges::count(declared.range, value.as<std::string>()) == 0) {
        return Lisp::print(value) + " is not one of the choices " + Lisp::print(declared.range) + ".";
    }
    if (row.kind() == workplane && declared.holds_profile) {
        if (host::Refusal refusal = pers::wp_with_profile_p(value.as<host::Workplane>())) return refusal;
    }
    return declared.check(value);
}

std::string prompt_for(const host::Row& row) {
    const host::Declaration& declared = row.declaration();
    std::string prompt = declared.prompt.empty() ? "Specify " + declared.title : declared.prompt;
    if (row.kind() == toggle) prompt += " (:on or :off)";
    if (declared.starts_negative && declared.starts_negative()) prompt += " (a picked direction starts negative)";
    return prompt;
}

}  // namespace standin

host::Refusal pers::check_file_status(const std::string& path) try {
    if (!path.empty()) standin::read_bytes(path);
    return std::nullopt;
} catch (const host::Error& error) {
    return error.what();
}
