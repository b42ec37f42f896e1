/*
 * Builds a host motion from input typed one value at a time. A method's keyword starts a method
 * and discards whatever was collected before; each further value becomes its next argument. When
 * the table's number of arguments is there, take hands back the motion and the object is blank
 * again. The prompt reads the same state, so it names the argument that take expects next.
 */
#include <algorithm>
#include <map>
#include <numbers>
#include <utility>

#include "host/error.hpp"
#include "standin/dialogs/inputs.hpp"

namespace standin {
namespace {

using host::gpnt3d;
using host::List;

/// A method that can be typed.
struct Typed {
    // What the prompt asks for, in order. Its length also decides how many values take collects
    // before it calls motion.
    std::vector<std::string> arguments;
    host::Motion (*motion)(const List& arguments);
};

host::Motion translation(const List& given) {
    return host::Translation{given[0].as<gpnt3d>()};
}

// The angle is typed in degrees and converted to radians: 90 becomes pi / 2.
host::Motion rotation(const List& given) {
    return host::Rotation{given[0].as<gpnt3d>(), given[1].as<gpnt3d>(), given[2].as<double>() * std::numbers::pi / 180};
}

// The points come in the order of the prompts, source and target in turn, so even indices are
// sources and odd ones targets.
host::Motion three_point_match(const List& given) {
    const auto p = host::Value(given).as<std::vector<gpnt3d>>();
    return host::MatchThreePoints{.source = {p[0], p[2], p[4]}, .target = {p[1], p[3], p[5]}};
}

const std::map<std::string, Typed>& typed() {
    static const std::map<std::string, Typed> table{
        {":translate", {{"the vector"}, translation}},
        {":rotate", {{"a point on the axis", "the direction of the axis", "the angle in degrees"}, rotation}},
        {":match_three_pts",
         {{"point 1", "target 1", "point 2", "target 2", "point 3", "target 3"}, three_point_match}},
    };
    return table;
}

constexpr const char* typed_methods = ":translate, :rotate or :match_three_pts";

}  // namespace

const std::vector<PositioningInput::Method>& PositioningInput::methods() {
    static const std::vector<Method> all{
        {":mate_align", "mate and align (needs a mouse)"},
        {":translate", "translate by a vector"},
        {":rotate", "rotate about an axis"},
        {":dynamic", "drag (needs a mouse)"},
        {":match_three_pts", "match three points to three"},
        {":dimension", "by dimensions (needs a mouse)"},
        {":match_pt_dir_pt", "match a point, a direction and a point (needs a mouse)"},
        {":set_knobs", "by knobs (needs a mouse)"},
        {":pos_dynamic", "drag a position (needs a mouse)"},
        {":by_ref_coord_sys", "by a reference coordinate system (needs a mouse)"},
    };
    return all;
}

bool PositioningInput::is_method(std::string_view keyword) {
    return std::ranges::count(methods(), keyword, &Method::keyword) > 0;
}

std::optional<host::Motion> PositioningInput::take(const host::Value& input) {
    const auto* keyword = input.get_if<host::Symbol>();
    if (keyword && is_method(keyword->name)) {
        *this = {};
        // The reset above comes first, so a method that needs a mouse also ends the one under way.
        if (!typed().contains(keyword->name))
            throw host::Error{keyword->name + " needs a mouse. Use " + typed_methods + "."};
        method_ = keyword->name;
        return std::nullopt;
    }
    if (method_.empty()) throw host::Error{std::string{"Begin with "} + typed_methods + "."};

    const Typed& method = typed().at(method_);
    arguments_.push_back(input);
    if (arguments_.size() < method.arguments.size()) return std::nullopt;
    // The exchange empties this object before the motion is built. An argument of the wrong type
    // therefore throws with the input back at its beginning.
    return method.motion(std::exchange(*this, {}).arguments_);
}

std::string PositioningInput::prompt() const {
    if (method_.empty()) return std::string{"Position by "} + typed_methods;
    // The index stays in range because take empties the arguments as soon as the last one arrives.
    return "Specify " + typed().at(method_).arguments[arguments_.size()];
}

}  // namespace standin
